import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useRef, useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { applyMarkupFormatToDraft } from "./applyMarkupFormat";
import { MarkupToolbar } from "./MarkupToolbar";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const german = (de: string) => de;
const english = (_de: string, en: string) => en;

// A minimal composer that uses the toolbar as the chat screens do.
function Composer({ initial, limit }: { initial: string; limit?: number }) {
  const [draft, setDraft] = useState(initial);
  const field = useRef<HTMLTextAreaElement>(null);
  return (
    <>
      <textarea aria-label="Nachricht" ref={field} value={draft} onChange={(event) => setDraft(event.target.value)} />
      <MarkupToolbar
        translate={german}
        onFormat={(format) => applyMarkupFormatToDraft(draft, field.current, format, setDraft, limit)}
      />
    </>
  );
}

describe("MarkupToolbar", () => {
  it("offers every format in order under the toolbar's name, followed by the extra control", () => {
    render(<MarkupToolbar translate={english} onFormat={() => {}} after={<button type="button">Emoji</button>} />);
    const toolbar = screen.getByRole("toolbar", { name: "Format message" });
    expect(toolbar.className).toBe("message-formatting-toolbar");
    const buttons = within(toolbar).getAllByRole("button");
    expect(buttons.map((button) => button.getAttribute("aria-label") ?? button.textContent)).toEqual([
      "Bold",
      "Italic",
      "Strikethrough",
      "Code",
      "Bulleted list",
      "Numbered list",
      "Quote",
      "Code block",
      "Emoji",
    ]);
    expect(buttons[5].getAttribute("title")).toBe("Numbered list");
    expect(buttons[5].querySelector("svg")).not.toBeNull();
  });

  it("reports the format key and disables every format together", () => {
    const onFormat = vi.fn();
    const { rerender } = render(<MarkupToolbar translate={german} onFormat={onFormat} />);
    fireEvent.click(screen.getByRole("button", { name: "Nummerierte Liste" }));
    expect(onFormat).toHaveBeenCalledWith("numberedList");

    rerender(<MarkupToolbar translate={german} onFormat={onFormat} disabled />);
    const buttons = within(screen.getByRole("toolbar")).getAllByRole("button");
    expect(buttons.every((button) => (button as HTMLButtonElement).disabled)).toBe(true);
  });

  it("wraps the field's selection and selects the wrapped text in the focused field", () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    render(<Composer initial="hallo welt" />);
    const field = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Nachricht" });
    field.setSelectionRange(6, 10);

    fireEvent.click(screen.getByRole("button", { name: "Fett" }));
    expect(field.value).toBe("hallo **welt**");
    expect(document.activeElement).not.toBe(field);

    act(() => frames.splice(0).forEach((frame) => frame(0)));
    expect(document.activeElement).toBe(field);
    expect([field.selectionStart, field.selectionEnd]).toEqual([8, 12]);
  });

  it("formats at the end of the draft when there is no field", () => {
    const setDraft = vi.fn();
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
      callback(0);
      return 0;
    });
    expect(applyMarkupFormatToDraft("ab", null, "bold", setDraft)).toEqual({
      value: "ab**Text**",
      selectionStart: 4,
      selectionEnd: 8,
    });
    expect(setDraft).toHaveBeenCalledWith("ab**Text**");
  });

  it("leaves a draft at its limit as it is", () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    render(<Composer initial="abc" limit={6} />);
    const field = screen.getByRole<HTMLTextAreaElement>("textbox", { name: "Nachricht" });
    field.setSelectionRange(0, 3);
    fireEvent.click(screen.getByRole("button", { name: "Zitat" }));
    expect(field.value).toBe("> abc");
    fireEvent.click(screen.getByRole("button", { name: "Fett" }));
    expect(field.value).toBe("> abc");
  });
});
