import { describe, expect, it } from "vitest";

import { applyMarkupFormat } from "./applyMarkupFormat";
import type { MarkupFormat } from "./markupFormats";

// The selected part of an edit's result, so a case reads as "value, [selected]".
function picture(value: string, start: number, end: number): string {
  return `${value.slice(0, start)}[${value.slice(start, end)}]${value.slice(end)}`;
}

describe("applyMarkupFormat", () => {
  it.each<[string, number, number, MarkupFormat, string]>([
    ["", 0, 0, "bold", "**[Text]**"],
    ["hallo welt", 6, 10, "bold", "hallo **[welt]**"],
    ["hallo welt", 6, 10, "italic", "hallo _[welt]_"],
    ["hallo welt", 0, 5, "strike", "~~[hallo]~~ welt"],
    ["ab", 1, 1, "inlineCode", "a`[Code]`b"],
    ["ab", 1, 1, "codeBlock", "a```\n[Code]\n```b"],
    ["x = 1", 0, 5, "codeBlock", "```\n[x = 1]\n```"],
    ["a\nb\nc", 0, 5, "numberedList", "[1. a\n2. b\n3. c]"],
    // A per-line edit takes the whole lines the selection touches.
    ["x\nab\ncd\ny", 3, 6, "numberedList", "x\n[1. ab\n2. cd]\ny"],
    ["eins\nzwei", 2, 2, "bulletList", "[- eins]\nzwei"],
    ["eins\nzwei", 5, 5, "quote", "eins\n[> zwei]"],
    ["", 0, 0, "bulletList", "[- Text]"],
    ["\nabc", 0, 0, "quote", "[> Text]\nabc"],
    ["a\n\nb", 2, 2, "numberedList", "a\n[1. Text]\nb"],
    // Markers already present are not detected.
    ["- a", 0, 3, "bulletList", "[- - a]"],
    // Selections are clamped into the text.
    ["abc", -5, 99, "bold", "**[abc]**"],
    ["abc", 2, 1, "bold", "ab**[Text]**c"],
  ])("formats %j [%i, %i] as %s → %j", (value, start, end, format, expected) => {
    const edit = applyMarkupFormat(value, start, end, format);
    expect(picture(edit.value, edit.selectionStart, edit.selectionEnd)).toBe(expected);
  });

  it("changes nothing when the edit would pass the limit, keeping the clamped selection", () => {
    const full = "x".repeat(7999);
    expect(applyMarkupFormat(full, 10, 20, "bold")).toEqual({ value: full, selectionStart: 10, selectionEnd: 20 });
    expect(applyMarkupFormat(full, 9000, 9000, "quote")).toEqual({
      value: full,
      selectionStart: 7999,
      selectionEnd: 7999,
    });
  });

  it("allows an edit that ends exactly at the limit", () => {
    expect(applyMarkupFormat("x".repeat(7996), 0, 1, "bold").value).toHaveLength(8000);
    expect(applyMarkupFormat("abc", 0, 3, "bold", 6).value).toBe("abc");
    expect(applyMarkupFormat("abc", 0, 3, "bold", 7).value).toBe("**abc**");
  });
});
