import type { MarkupFormat } from "./markupFormats";

// Line icons of the formatting toolbar, drawn in the current text colour.
const paths: Record<MarkupFormat, string> = {
  bold: "M7 5h6a3.5 3.5 0 0 1 0 7H7z M7 12h7a3.5 3.5 0 0 1 0 7H7z",
  italic: "M10 5h8 M6 19h8 M14 5l-4 14",
  strike: "M5 12h14 M16 7.5C15.3 6 13.8 5 12 5c-2.5 0-4 1.3-4 3 0 1.3.8 2.3 2.5 3 M8 16.5c.7 1.6 2.2 2.5 4 2.5 2.5 0 4-1.3 4-3 0-.6-.2-1.2-.5-1.6",
  inlineCode: "M9 8l-4 4 4 4 M15 8l4 4-4 4",
  bulletList: "M9 6h11 M9 12h11 M9 18h11 M4.5 6h.01 M4.5 12h.01 M4.5 18h.01",
  numberedList: "M10 6h10 M10 12h10 M10 18h10 M4 5l1.5-1v5 M3.5 14.5c0-.8.7-1.5 1.5-1.5s1.5.6 1.5 1.3c0 1.2-3 2.2-3 3.7h3",
  quote: "M5 6v12 M9 8h10 M9 12h10 M9 16h6",
  codeBlock: "M4 5h16v14H4z M9 10l-2 2 2 2 M15 10l2 2-2 2",
};

export function MarkupIcon({ format }: { format: MarkupFormat }) {
  return (
    <svg className="message-formatting-toolbar__icon" viewBox="0 0 24 24" aria-hidden="true" focusable="false">
      <path d={paths[format]} />
    </svg>
  );
}
