// Cuts a text to at most `limit` UTF-16 units (the unit the text field's maximum length and the
// services count) at the end of a whole character as the reader sees it: an emoji, a flag or a
// letter with its accents is kept whole or left out, never cut in two.
export function cutToLimit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  if (typeof Intl !== "undefined" && typeof Intl.Segmenter === "function") {
    let end = 0;
    for (const { index, segment } of new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(text)) {
      if (index + segment.length > limit) break;
      end = index + segment.length;
    }
    return text.slice(0, end);
  }
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}
