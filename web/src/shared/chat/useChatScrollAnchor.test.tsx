import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { useChatScrollAnchor } from "./useChatScrollAnchor";

// A list laid out by hand: every message is 100 px high, the container shows 300 px.
const ROW = 100;
const VIEW = 300;
let scrollTop = 0;

function List({ ids, conversation }: { ids: string[]; conversation: string }) {
  const { scrollRef, onScroll } = useChatScrollAnchor(conversation);
  return (
    <div data-testid="list" ref={scrollRef} onScroll={onScroll}>
      {ids.map((id) => (
        <article key={id} data-message-id={id} />
      ))}
    </div>
  );
}

function list(): HTMLElement {
  return document.querySelector('[data-testid="list"]') as HTMLElement;
}

beforeEach(() => {
  scrollTop = 0;
  const rows = () => list().querySelectorAll("article").length;
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === "list" ? VIEW : 0;
  });
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(() => rows() * ROW);
  vi.spyOn(Element.prototype, "scrollTop", "get").mockImplementation(() => scrollTop);
  vi.spyOn(Element.prototype, "scrollTop", "set").mockImplementation((value: number) => {
    scrollTop = Math.max(0, Math.min(value, rows() * ROW - VIEW));
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this.tagName !== "ARTICLE") return { top: 0, bottom: VIEW } as DOMRect;
    const index = Array.from(list().querySelectorAll("article")).indexOf(this as HTMLElement);
    const top = index * ROW - scrollTop;
    return { top, bottom: top + ROW } as DOMRect;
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
});
