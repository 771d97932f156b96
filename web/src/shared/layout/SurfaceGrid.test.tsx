import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { deferred } from "../testing/fakeNativeBridge";
import { RAIL_CHOICE, SurfaceGrid } from "./SurfaceGrid";

function renderGrid(inspectorOpen = true) {
  return render(
    <SurfaceGrid
      layoutId="account"
      rail={<p>rail</p>}
      main={<p>main</p>}
      inspector={<p>inspector</p>}
      inspectorOpen={inspectorOpen}
    />,
  );
}

const grid = () => document.querySelector<HTMLElement>("main.surface-grid")!;
const railHandle = () => screen.getByRole("separator", { name: "Navigation anpassen" });
const inspectorHandle = () => screen.getByRole("separator", { name: "Informationen anpassen" });

// jsdom has no PointerEvent; without it the pointer id and x position would be lost.
class FakePointerEvent extends MouseEvent {
  readonly pointerId: number;
  constructor(type: string, init: PointerEventInit = {}) {
    super(type, init);
    this.pointerId = init.pointerId ?? 0;
  }
}
if (typeof window.PointerEvent === "undefined") {
  (window as unknown as { PointerEvent: typeof FakePointerEvent }).PointerEvent = FakePointerEvent;
}

beforeEach(() => localStorage.clear());
afterEach(cleanup);

describe("SurfaceGrid pane widths", () => {
  it.each([
    ["0", "rail", "286px"],
    ["breit", "rail", "286px"],
    ["-40", "rail", "286px"],
    ["", "inspector", "340px"],
    ["1000", "rail", "420px"],
    ["100", "rail", "220px"],
    ["301.6", "inspector", "302px"],
    ["9999", "inspector", "560px"],
  ])("reads a stored %j for the %s as %s", (stored, pane, css) => {
    localStorage.setItem(`tavelo.layout.account.${pane}`, stored);
    renderGrid();
    expect(grid().style.getPropertyValue(`--surface-${pane}-width`)).toBe(css);
  });

  it("widens the rail and narrows the inspector when either handle is dragged 50 px right", () => {
    localStorage.setItem("tavelo.layout.account.inspector", "400");
    renderGrid();
    for (const handle of [railHandle(), inspectorHandle()]) {
      fireEvent.pointerDown(handle, { pointerId: 7, clientX: 500 });
      expect(handle.getAttribute("data-dragging")).toBe("true");
      fireEvent.pointerMove(handle, { pointerId: 8, clientX: 900 });
      fireEvent.pointerMove(handle, { pointerId: 7, clientX: 550 });
      fireEvent.pointerUp(handle, { pointerId: 7, clientX: 550 });
      expect(handle.hasAttribute("data-dragging")).toBe(false);
    }
    expect(grid().style.getPropertyValue("--surface-rail-width")).toBe("336px");
    expect(grid().style.getPropertyValue("--surface-inspector-width")).toBe("350px");
    expect(localStorage.getItem("tavelo.layout.account.rail")).toBe("336");
    expect(localStorage.getItem("tavelo.layout.account.inspector")).toBe("350");
  });

  it("moves 16 px per arrow key in the pane's direction and resets on Home and double click", () => {
    renderGrid();
    fireEvent.keyDown(railHandle(), { key: "ArrowRight" });
    fireEvent.keyDown(inspectorHandle(), { key: "ArrowRight" });
    expect(railHandle().getAttribute("aria-valuenow")).toBe("302");
    expect(inspectorHandle().getAttribute("aria-valuenow")).toBe("324");
    fireEvent.keyDown(inspectorHandle(), { key: "ArrowLeft" });
    fireEvent.keyDown(inspectorHandle(), { key: "ArrowLeft" });
    expect(inspectorHandle().getAttribute("aria-valuenow")).toBe("356");

    fireEvent.keyDown(railHandle(), { key: "Home" });
    fireEvent.doubleClick(inspectorHandle());
    expect(railHandle().getAttribute("aria-valuenow")).toBe("286");
    expect(inspectorHandle().getAttribute("aria-valuenow")).toBe("340");
    expect(localStorage.getItem("tavelo.layout.account.rail")).toBe("286");
  });

  it("shows the inspector and its handle only while it is open", () => {
    renderGrid(false);
    expect(grid().getAttribute("data-inspector")).toBe("false");
    expect(screen.queryByRole("complementary", { name: "Details" })).toBeNull();
    expect(screen.queryByRole("separator", { name: "Informationen anpassen" })).toBeNull();
    expect(screen.getByRole("complementary", { name: "Bereichsnavigation" }).textContent).toBe("rail");
  });
});

describe("SurfaceGrid in a narrow window", () => {
  const rail = (
    <>
      <button type="button">Ungelesen</button>
      <button type="button">Weitere Chats laden</button>
      <button type="button" {...RAIL_CHOICE}>
        Ada
      </button>
    </>
  );
  const open = () => fireEvent.click(screen.getByRole("button", { name: "Liste einblenden" }));

  it("lays the rail over the pane from the list button and keeps it there while its own controls are used", () => {
    render(<SurfaceGrid layoutId="chats" rail={rail} main={<p>main</p>} />);
    const toggle = screen.getByRole("button", { name: "Liste einblenden" });
    expect(toggle.getAttribute("aria-controls")).toBe("chats-rail");
    expect(grid().dataset.railOpen).toBe("false");
    open();
    expect(grid().dataset.railOpen).toBe("true");
    expect(screen.getByRole("button", { name: "Liste ausblenden" }).getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Ungelesen" }));
    fireEvent.click(screen.getByRole("button", { name: "Weitere Chats laden" }));
    expect(grid().dataset.railOpen).toBe("true");
  });

  it.each([
    ["a choice of item", (item: HTMLElement) => fireEvent.click(item)],
    ["Escape", (item: HTMLElement) => fireEvent.keyDown(item, { key: "Escape" })],
  ])("takes the rail away on %s and gives focus back to the list button", (_case, step) => {
    render(<SurfaceGrid layoutId="chats" rail={rail} main={<p>main</p>} />);
    open();
    const item = screen.getByRole("button", { name: "Ada" });
    item.focus();
    step(item);
    expect(grid().dataset.railOpen).toBe("false");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Liste einblenden" }));
  });

  // A dialog opened from the list lies outside it: what it starts, once its answer came, takes
  // the list away as a choice in the list does.
  it("takes the rail away when a dialog opened from it shows something new", async () => {
    const started = deferred<string>();
    function Screen() {
      const [shown, setShown] = useState("ada");
      const [dialog, setDialog] = useState(false);
      const start = async () => {
        setShown(await started.promise);
        setDialog(false);
      };
      const list = (
        <button type="button" onClick={() => setDialog(true)}>
          Neue Unterhaltung
        </button>
      );
      return (
        <>
          <SurfaceGrid layoutId="chats" rail={list} main={<p>{shown}</p>} shown={shown} />
          {dialog ? (
            <div role="dialog">
              <button type="button" onClick={() => void start()}>
                Unterhaltung starten
              </button>
            </div>
          ) : null}
        </>
      );
    }
    render(<Screen />);
    open();
    fireEvent.click(screen.getByRole("button", { name: "Neue Unterhaltung" }));
    fireEvent.click(screen.getByRole("button", { name: "Unterhaltung starten" }));
    expect(grid().dataset.railOpen).toBe("true");
    await act(async () => started.resolve("bea"));
    expect(screen.getByText("bea")).toBeTruthy();
    expect(grid().dataset.railOpen).toBe("false");
  });

  // A filter in the list may change what the pane shows: the user is still choosing.
  it("keeps the rail while a control in it changes what the pane shows", () => {
    function Screen() {
      const [shown, setShown] = useState("ada");
      const list = (
        <button type="button" onClick={() => setShown("bea")}>
          Ungelesen
        </button>
      );
      return <SurfaceGrid layoutId="chats" rail={list} main={<p>{shown}</p>} shown={shown} />;
    }
    render(<Screen />);
    open();
    const filter = screen.getByRole("button", { name: "Ungelesen" });
    filter.focus();
    fireEvent.click(filter);
    expect(screen.getByText("bea")).toBeTruthy();
    expect(grid().dataset.railOpen).toBe("true");
  });
});
