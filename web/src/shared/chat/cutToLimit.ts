// Cuts a text to at most `limit` UTF-16 units (the unit the text field's maximum length and the
// services count) at the end of a whole character as the reader sees it: an emoji, a flag or a
// letter with its accents is kept whole or left out, never cut in two.
export function cutToLimit(text: string, limit: number): string {
  if (text.length <= limit) return text;
  if (typeof Intl !== "undefined" && typeof Intl.Segmenter === "function") {
    // Whether a character ends at the limit depends only on the text before it and the one
    // after it. The segmenter gets only that much: each of its steps costs in proportion to
    // the whole text, and over a text of megabytes the cut would hold the window for minutes.
    const head = text.slice(0, limit + 2);
    let end = 0;
    for (const { index, segment } of new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(head)) {
      if (index + segment.length > limit) break;
      end = index + segment.length;
    }
    return text.slice(0, end);
  }
  const cut = text.slice(0, limit);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}
