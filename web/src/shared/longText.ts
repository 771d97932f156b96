// A text from the service is drawn whole only up to a length: past it, laying the text out
// holds the window's one thread for seconds (a 5 MB message text, or a name of that size in
// every row and label that shows it). Real names are far shorter, and real messages are drawn
// whole.
import { cutToLimit } from "./chat/cutToLimit";

// Names and one-line previews.
export const LINE_TEXT_MAX = 200;
// How much more of a message text each "Mehr anzeigen" draws.
export const TEXT_PART = 10_000;

// The text, or its start and "…" when it is longer than `max` UTF-16 units.
export function cutText(text: string, max = LINE_TEXT_MAX): string {
  return text.length <= max ? text : `${cutToLimit(text, max)}…`;
}

// The first `parts` parts of a text, whole characters only; the whole text once they reach it.
export function textParts(text: string, parts: number): string {
  return cutToLimit(text, parts * TEXT_PART);
}
