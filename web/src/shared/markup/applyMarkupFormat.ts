import { markupFormatSpec } from "./markupFormats";
import type { MarkupFormat } from "./markupFormats";

export const MARKUP_DRAFT_LIMIT = 8000;

export interface MarkupEdit {
  value: string;
  selectionStart: number;
  selectionEnd: number;
}

function clamp(position: number, low: number, high: number): number {
  if (Number.isNaN(position)) return low;
  return Math.min(Math.max(Math.trunc(position), low), high);
}

// Start of the line holding `position`: just after the last line feed before it.
function lineStartOf(value: string, position: number): number {
  return position === 0 ? 0 : value.lastIndexOf("\n", position - 1) + 1;
}

// End of the line holding `position`: the next line feed at or after it, else the end.
function lineEndOf(value: string, position: number): number {
  const feed = value.indexOf("\n", position);
  return feed < 0 ? value.length : feed;
}

// Applies a toolbar format to a draft at its selection. An edit that would take the draft past
// `limit` changes nothing, so the composer never has to cut the user's text.
export function applyMarkupFormat(
  value: string,
  selectionStart: number,
  selectionEnd: number,
  format: MarkupFormat,
  limit: number = MARKUP_DRAFT_LIMIT,
): MarkupEdit {
  const start = clamp(selectionStart, 0, value.length);
  const end = clamp(selectionEnd, start, value.length);
  const spec = markupFormatSpec(format);

  let from = start;
  let to = end;
  let replacement: string;
  let innerStart: number;
  let innerLength: number;

  if (spec.kind === "inline") {
    const text = value.slice(start, end) || spec.placeholder;
    replacement = spec.marker + text + spec.marker;
    innerStart = start + spec.marker.length;
    innerLength = text.length;
  } else if (spec.kind === "block") {
    const text = value.slice(start, end) || spec.placeholder;
    replacement = `${spec.marker}\n${text}\n${spec.marker}`;
    innerStart = start + spec.marker.length + 1;
    innerLength = text.length;
  } else {
    from = lineStartOf(value, start);
    to = lineEndOf(value, end);
    const lines = (value.slice(from, to) || spec.placeholder).split("\n");
    replacement = lines
      .map((line, index) => (format === "numberedList" ? `${index + 1}${spec.marker}` : spec.marker) + line)
      .join("\n");
    innerStart = from;
    innerLength = replacement.length;
  }

  const next = value.slice(0, from) + replacement + value.slice(to);
  if (next.length > limit) return { value, selectionStart: start, selectionEnd: end };
  return { value: next, selectionStart: innerStart, selectionEnd: innerStart + innerLength };
}

export interface DraftField {
  selectionStart: number | null;
  selectionEnd: number | null;
  focus(): void;
  setSelectionRange(start: number, end: number): void;
}

// How a composer applies a format: at the field's selection (the draft's end without a field),
// then, once the new draft is rendered, focus the field and select the edited text.
export function applyMarkupFormatToDraft(
  draft: string,
  field: DraftField | null | undefined,
  format: MarkupFormat,
  setDraft: (value: string) => void,
  limit: number = MARKUP_DRAFT_LIMIT,
): MarkupEdit {
  const start = field?.selectionStart ?? draft.length;
  const end = field?.selectionEnd ?? start;
  const edit = applyMarkupFormat(draft, start, end, format, limit);
  setDraft(edit.value);
  requestAnimationFrame(() => {
    if (!field) return;
    field.focus();
    field.setSelectionRange(edit.selectionStart, edit.selectionEnd);
  });
  return edit;
}
