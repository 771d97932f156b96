import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useChatScrollAnchor } from "./useChatScrollAnchor";

// A list laid out by hand: every message is 100 px high unless it says otherwise, the container
// shows 300 px.
const ROW = 100;
const VIEW = 300;
let scrollTop = 0;

function List({ ids, conversation, tall = "" }: { ids: string[]; conversation: string; tall?: string }) {
  const { scrollRef, onScroll, keepInView } = useChatScrollAnchor(conversation);
  return (
    <div data-testid="list" ref={scrollRef} onScroll={onScroll}>
      {ids.map((id) => (
        <article key={id} data-message-id={id} data-height={id === tall ? 4 * ROW : ROW} onClick={(event) => keepInView(event.currentTarget)} />
      ))}
    </div>
  );
}

const rowsOf = () => Array.from(list().querySelectorAll("article"));
const heightOf = (row: Element) => Number(row.getAttribute("data-height"));
const contentHeight = () => rowsOf().reduce((sum, row) => sum + heightOf(row), 0);
const topOf = (id: string) => list().querySelector<HTMLElement>(`[data-message-id="${id}"]`)!.getBoundingClientRect().top;

function list(): HTMLElement {
  return document.querySelector('[data-testid="list"]') as HTMLElement;
}

beforeEach(() => {
  scrollTop = 0;
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "list" ? VIEW : 0;
  });
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(() => contentHeight());
  vi.spyOn(Element.prototype, "scrollTop", "get").mockImplementation(() => scrollTop);
  vi.spyOn(Element.prototype, "scrollTop", "set").mockImplementation((value: number) => {
    scrollTop = Math.max(0, Math.min(value, contentHeight() - VIEW));
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.tagName !== "ARTICLE") return { top: 0, bottom: VIEW } as DOMRect;
    const rows = rowsOf();
    const above = rows.slice(0, rows.indexOf(this as HTMLElement)).reduce((sum, row) => sum + heightOf(row), 0);
    const top = above - scrollTop;
    return { top, bottom: top + heightOf(this) } as DOMRect;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `m${from + i}`);

describe("useChatScrollAnchor", () => {
  it("keeps a list that shows its bottom at the bottom as messages arrive", () => {
    const view = render(<List ids={ids(0, 5)} conversation="c1" />);
    expect(scrollTop).toBe(200);
    view.rerender(<List ids={ids(0, 7)} conversation="c1" />);
    expect(scrollTop).toBe(400);
  });

  it("keeps the message being read in place when older ones load above it", () => {
    const view = render(<List ids={ids(3, 8)} conversation="c1" />);
    act(() => {
      scrollTop = 100;
      fireEvent.scroll(list());
    });
    view.rerender(<List ids={ids(0, 8)} conversation="c1" />);
    // m4 was at the container's top; three messages above it push it down by 300 px.
    expect(scrollTop).toBe(400);
    view.rerender(<List ids={ids(0, 9)} conversation="c1" />);
    expect(scrollTop).toBe(400);
  });

  it("starts at the bottom again for another conversation", () => {
    const view = render(<List ids={ids(0, 6)} conversation="c1" />);
    act(() => {
      scrollTop = 0;
      fireEvent.scroll(list());
    });
    view.rerender(<List ids={ids(0, 6)} conversation="c2" />);
    expect(scrollTop).toBe(300);
  });

  it("finds what the user reads on a scroll by measuring a few entries, not every one", () => {
    const view = render(<List ids={ids(0, 1000)} conversation="c1" />);
    const measured = vi.mocked(Element.prototype.getBoundingClientRect);
    measured.mockClear();
    act(() => {
      scrollTop = 50_050;
      fireEvent.scroll(list());
    });
    // Halving a thousand entries takes about ten measurements.
    expect(measured.mock.calls.length).toBeLessThanOrEqual(16);
    // It found m500, cut off by 50 px at the top: five older entries push it down by 500 px.
    view.rerender(<List ids={ids(-5, 1000)} conversation="c1" />);
    expect(scrollTop).toBe(50_550);
  });

  it("holds the entry the user acted on in place while it grows, until the user scrolls", () => {
    const view = render(<List ids={ids(0, 6)} conversation="c1" />);
    expect(scrollTop).toBe(300);
    fireEvent.click(list().querySelector('[data-message-id="m3"]')!);
    // The bought media arrive: m3 grows by 300 px; a list kept at its bottom would push it out at the top.
    view.rerender(<List ids={ids(0, 6)} conversation="c1" tall="m3" />);
    expect(topOf("m3")).toBe(0);
    act(() => fireEvent.scroll(list()));
    view.rerender(<List ids={ids(0, 7)} conversation="c1" tall="m3" />);
    expect(topOf("m3")).toBe(0);
    // The user scrolls back to the bottom: new messages keep it there again.
    act(() => {
      scrollTop = 700;
      fireEvent.scroll(list());
    });
    view.rerender(<List ids={ids(0, 8)} conversation="c1" tall="m3" />);
    expect(scrollTop).toBe(800);
  });
});
