import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred } from "../testing/fakeNativeBridge";
import { installListLayout } from "../testing/fakeListLayout";
import type { ListLayout } from "../testing/fakeListLayout";
import { WindowedRows, useWindowedChat } from "./WindowedRows";

// Rows are 100 px high unless named tall (400 px); a 40 px header stands above them; the list
// shows 300 px.
const ROW = 100;
const HEADER = 40;
const VIEW = 300;
// Drawn rows: a few screens' worth (up to two screens beyond each edge, rows not measured yet
// counted at a smaller estimate), whatever the length of the list.
const MOST_DRAWN = 30;

const ids = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => `m${String(from + i).padStart(5, "0")}`);
const keyOf = (id: string) => id;

function List({ rows, conversation, tall = "" }: { rows: string[]; conversation: string; tall?: string }) {
  const chat = useWindowedChat(conversation);
  return (
    <div data-testid="list" ref={chat.scrollRef} onScroll={chat.onScroll}>
      <div data-height={HEADER} />
      <WindowedRows
        chat={chat}
        className="rows"
        items={rows}
        keyOf={keyOf}
        renderRow={(id) => (
          <article key={id} data-message-id={id} data-height={id === tall ? 4 * ROW : ROW} onClick={(event) => chat.keepInView(event.currentTarget)} />
        )}
      />
      <button type="button" onClick={() => chat.reveal("m00003", (row) => row.setAttribute("data-revealed", ""))}>
        reveal
      </button>
    </div>
  );
}

const list = () => document.querySelector('[data-testid="list"]') as HTMLElement;
const drawn = () => Array.from(list().querySelectorAll("article")).map((row) => row.getAttribute("data-message-id")!);
const row = (id: string) => list().querySelector(`[data-message-id="${id}"]`);
// The row the user reads: the first one reaching below the list's top, and where its top is.
function reading(): { id: string; top: number } {
  const first = Array.from(list().querySelectorAll("article")).find((article) => article.getBoundingClientRect().bottom > 0)!;
  return { id: first.getAttribute("data-message-id")!, top: first.getBoundingClientRect().top };
}
const stillReading = (before: { id: string; top: number }) => expect(layout.topOf(row(before.id)!)).toBe(before.top);
let layout: ListLayout;

beforeEach(() => {
  layout = installListLayout({
    container: '[data-testid="list"]',
    rows: ".rows",
    view: VIEW,
    heightOf: (element) => Number(element.getAttribute("data-height") ?? 0),
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const userScrollsTo = (top: number) => act(() => layout.scrollTo(top));
const press = (text: string) => fireEvent.click(Array.from(document.querySelectorAll("button")).find((button) => button.textContent?.trim() === text)!);

describe("a windowed message list", () => {
  it("draws only the rows near the view wherever the user scrolls, and follows new messages at the bottom", () => {
    const view = render(<List rows={ids(0, 2000)} conversation="c1" />);
    expect(layout.bottomGap()).toBe(0);
    expect(drawn().length).toBeLessThanOrEqual(MOST_DRAWN);
    expect(drawn()).toContain("m01999");
    // Padding stands in for the rows not drawn.
    expect(list().scrollHeight).toBeGreaterThan(HEADER + 1000 * ROW);

    view.rerender(<List rows={ids(0, 2001)} conversation="c1" />);
    expect(layout.bottomGap()).toBe(0);
    expect(row("m02000")).not.toBeNull();

    for (const top of [100_000, 50_000, 20, 0]) {
      userScrollsTo(top);
      expect(drawn().length).toBeLessThanOrEqual(MOST_DRAWN);
      // What the view shows is drawn.
      expect(layout.topOf(row(drawn()[0])!)).toBeLessThanOrEqual(Math.max(0, HEADER - layout.scrollTop()));
      expect(layout.topOf(row(drawn().at(-1)!)!)).toBeGreaterThanOrEqual(VIEW);
    }
    expect(drawn()[0]).toBe("m00000");
  });

  it("keeps the row being read in place when an older page answers after the user scrolled on, and when a message arrives", async () => {
    // A conversation loaded page by page, each older page a deferred answer.
    const pages = [deferred<string[]>(), deferred<string[]>()];
    let loadOlder: () => Promise<void> = async () => {};
    function Conversation() {
      const [rows, setRows] = useState(ids(100, 150));
      let next = 0;
      loadOlder = async () => {
        const older = await pages[next++].promise;
        setRows((current) => [...older, ...current]);
      };
      return (
        <>
          <List rows={rows} conversation="c1" />
          <button type="button" onClick={() => setRows((current) => [...current, "m99999"])}>
            arrive
          </button>
        </>
      );
    }
    render(<Conversation />);
    userScrollsTo(HEADER + 10 * ROW);
    const loading = loadOlder();
    // The user scrolls on while the page is on its way, to a row cut off at the top.
    userScrollsTo(layout.scrollTop() - 2 * ROW - 30);
    const before = reading();
    expect(before.top).toBeLessThan(0);
    await act(async () => {
      pages[0].resolve(ids(50, 100));
      await loading;
    });
    stillReading(before);
    expect(drawn().length).toBeLessThanOrEqual(MOST_DRAWN);

    press("arrive");
    stillReading(before);
    expect(row("m99999")).toBeNull();

    // Every page, bounded by the pages there are.
    for (let page = 1; page < pages.length; page += 1) {
      const more = loadOlder();
      await act(async () => {
        pages[page].resolve(ids(0, 50));
        await more;
      });
    }
    stillReading(before);
    // Back at the bottom, the list follows again.
    userScrollsTo(1_000_000);
    press("arrive");
    expect(layout.bottomGap()).toBe(0);
    expect(row("m99999")).not.toBeNull();
  });

  it("holds the row the user acted on while it grows, and draws a far row before handing it over", () => {
    const view = render(<List rows={ids(0, 500)} conversation="c1" />);
    userScrollsTo(HEADER + 200 * ROW);
    const acted = reading();
    fireEvent.click(row(acted.id)!);
    view.rerender(<List rows={ids(0, 500)} conversation="c1" tall={acted.id} />);
    stillReading(acted);
    view.rerender(<List rows={ids(0, 501)} conversation="c1" tall={acted.id} />);
    stillReading(acted);

    expect(row("m00003")).toBeNull();
    press("reveal");
    expect(row("m00003")?.hasAttribute("data-revealed")).toBe(true);
    const top = layout.topOf(row("m00003")!);
    expect(top).toBeGreaterThan(0);
    expect(top + ROW).toBeLessThan(VIEW);

    view.rerender(<List rows={ids(0, 40)} conversation="c2" />);
    expect(layout.bottomGap()).toBe(0);
  });
});
