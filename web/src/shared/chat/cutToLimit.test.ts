import { expect, it } from "vitest";

import { cutToLimit } from "./cutToLimit";

it.each([
  ["a text within the limit stays", "abc", 5, "abc"],
  ["a plain text is cut at the limit", "abcdef", 4, "abcd"],
  ["an emoji is not cut in half", `${"a".repeat(7_999)}😀`, 8_000, "a".repeat(7_999)],
  ["a whole emoji at the end stays", `${"a".repeat(7_998)}😀x`, 8_000, `${"a".repeat(7_998)}😀`],
  ["a letter is not parted from its accent", `${"a".repeat(7_999)}o\u0308`, 8_000, "a".repeat(7_999)],
  ["a flag is not cut in half", `${"a".repeat(7_998)}🇩🇪`, 8_000, "a".repeat(7_998)],
])("%s", (_case, text, limit, expected) => {
  expect(cutToLimit(text, limit)).toBe(expected);
});

it("cuts a text of megabytes at once, a character after the limit deciding as it would", () => {
  const long = JSON.parse(JSON.stringify(`${"a".repeat(7_999)}o\u0308${"Ein sehr langer Text. ".repeat(250_000)}`)) as string;
  expect(cutToLimit(long, 8_000)).toBe("a".repeat(7_999));
  expect(cutToLimit(long, 8_001)).toBe(`${"a".repeat(7_999)}o\u0308`);
});
