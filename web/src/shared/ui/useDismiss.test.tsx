import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it } from "vitest";

import { useDismiss } from "./useDismiss";

// The panel sits in a region that takes focus itself, as the window's main region does.
function Popover({ closeKey }: { closeKey?: string }) {
  const [open, setOpen] = useState(false);
  const panel = useDismiss<HTMLDivElement>(open, () => setOpen(false), closeKey);
  return (
    <div tabIndex={-1} aria-label="Hauptinhalt">
      <button type="button" onClick={() => setOpen((value) => !value)}>
        Menü
      </button>
      <input aria-label="Suche" />
      {open ? (
        <div ref={panel} role="dialog" aria-label="Panel">
          <h2>Titel</h2>
          <button type="button">Im Panel</button>
        </div>
      ) : null}
    </div>
  );
}

// A press on text: focus goes to the nearest element that takes it, as in the engine.
function pressText(element: HTMLElement) {
  fireEvent.pointerDown(element);
  element.closest<HTMLElement>("[tabindex]")?.focus();
  fireEvent.click(element);
}

const panel = () => screen.queryByRole("dialog", { name: "Panel" });
const opener = () => screen.getByRole("button", { name: "Menü" });

// What a mouse press does in the engine: pointer down, focus on the pressed control, click.
function press(element: HTMLElement) {
  fireEvent.pointerDown(element);
  element.focus();
  fireEvent.click(element);
}

afterEach(cleanup);

describe("a dismissable panel", () => {
  it.each([
    ["a control in it", () => press(screen.getByRole("button", { name: "Im Panel" }))],
    ["its text", () => pressText(screen.getByRole("heading", { name: "Titel" }))],
  ])("closes on Escape after a press on %s and gives focus back to its button", (_what, pressInside) => {
    render(<Popover />);
    press(opener());
    pressInside();
    expect(panel()).not.toBeNull();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(opener());
  });

  it("closes on a press outside and leaves focus where the user put it; presses inside keep it open", () => {
    render(<Popover />);
    press(opener());
    press(screen.getByRole("button", { name: "Im Panel" }));
    expect(panel()).not.toBeNull();
    press(screen.getByRole("textbox", { name: "Suche" }));
    expect(panel()).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Suche" }));
  });

  it("a second press on its button closes it once instead of closing and reopening", () => {
    render(<Popover />);
    press(opener());
    press(opener());
    expect(panel()).toBeNull();
    press(opener());
    expect(panel()).not.toBeNull();
  });

  it("closes when its key changes (the user went elsewhere), and stays closed after", () => {
    const view = render(<Popover closeKey="a" />);
    press(opener());
    view.rerender(<Popover closeKey="b" />);
    expect(panel()).toBeNull();
    view.rerender(<Popover closeKey="b" />);
    expect(panel()).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    press(opener());
    expect(panel()).not.toBeNull();
  });
});
