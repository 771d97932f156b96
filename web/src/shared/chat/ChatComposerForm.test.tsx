import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { ChatComposerForm } from "./ChatComposerForm";
import type { ChatComposerFormProps } from "./ChatComposerForm";

afterEach(cleanup);

function Composer(props: Partial<ChatComposerFormProps> & { onSend: () => void }) {
  const [value, setValue] = useState("Hallo");
  return <ChatComposerForm value={value} onValueChange={setValue} canSubmit {...props} />;
}

function field() {
  return screen.getByRole("textbox") as HTMLTextAreaElement;
}

describe("ChatComposerForm", () => {
  it("sends on Enter without a line break and breaks the line on Shift+Enter", () => {
    const onSend = vi.fn();
    render(<Composer onSend={onSend} />);
    expect(field().closest("form")?.getAttribute("data-tavelo-chat-composer")).toBe("v1");
    expect(fireEvent.keyDown(field(), { key: "Enter" })).toBe(false);
    expect(onSend).toHaveBeenCalledTimes(1);
    expect(fireEvent.keyDown(field(), { key: "Enter", shiftKey: true })).toBe(true);
    expect(onSend).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["an input method composes", { isComposing: true }],
    ["the key code is 229", { keyCode: 229 }],
  ])("does not send while %s and leaves the key to it", (_, extra) => {
    const onSend = vi.fn();
    render(<Composer onSend={onSend} />);
    expect(fireEvent.keyDown(field(), { key: "Enter", ...extra })).toBe(true);
    expect(onSend).not.toHaveBeenCalled();
  });

  it.each([
    ["disabled", { disabled: true }],
    ["busy", { busy: true }],
    ["not submittable", { canSubmit: false }],
  ])("neither sends nor breaks the line on Enter while %s", (_, extra) => {
    const onSend = vi.fn();
    render(<Composer onSend={onSend} {...extra} />);
    expect(fireEvent.keyDown(field(), { key: "Enter" })).toBe(false);
    fireEvent.submit(field().closest("form")!);
    expect(onSend).not.toHaveBeenCalled();
  });

  it("reports typing unless disabled or busy, and is read-only and marked busy while busy", () => {
    const onValueChange = vi.fn();
    const { rerender } = render(
      <ChatComposerForm value="" onValueChange={onValueChange} onSend={() => {}} canSubmit={false} />,
    );
    fireEvent.change(field(), { target: { value: "a" } });
    expect(onValueChange).toHaveBeenCalledWith("a");
    rerender(<ChatComposerForm value="" onValueChange={onValueChange} onSend={() => {}} canSubmit={false} busy />);
    expect(field().readOnly).toBe(true);
    expect(field().getAttribute("aria-busy")).toBe("true");
    fireEvent.change(field(), { target: { value: "b" } });
    expect(onValueChange).toHaveBeenCalledTimes(1);
  });

  it("hands pasted media to the caller and leaves other pastes alone", () => {
    const onPasteMedia = vi.fn();
    render(<Composer onSend={() => {}} onPasteMedia={onPasteMedia} inputProps={{ rows: 3 }} />);
    expect(field().rows).toBe(3);
    const picture = new File([new Uint8Array([1])], "image", { type: "image/png" });
    const media = { items: [{ kind: "file", getAsFile: () => picture }] };
    expect(fireEvent.paste(field(), { clipboardData: media })).toBe(false);
    expect(onPasteMedia).toHaveBeenCalledWith([picture], []);
    const text = { items: [{ kind: "string", getAsFile: () => null }] };
    expect(fireEvent.paste(field(), { clipboardData: text })).toBe(true);
    expect(onPasteMedia).toHaveBeenCalledTimes(1);
  });
});
