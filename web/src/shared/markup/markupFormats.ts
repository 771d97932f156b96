// The formats of the message markup, in toolbar order.
export const MESSAGE_MARKUP_FORMAT = "tavelo-markup-v1";

export type MarkupFormat =
  | "bold"
  | "italic"
  | "strike"
  | "inlineCode"
  | "bulletList"
  | "numberedList"
  | "quote"
  | "codeBlock";

export type MarkupFormatKind = "inline" | "perLine" | "block";

export interface MarkupFormatSpec {
  format: MarkupFormat;
  kind: MarkupFormatKind;
  // German, English, Spanish, in the argument order of `t`.
  label: readonly [string, string, string];
  // The inline marker put before and after the text; per-line and block formats build their own.
  marker: string;
  placeholder: string;
}

export const MARKUP_FORMATS: readonly MarkupFormatSpec[] = [
  { format: "bold", kind: "inline", label: ["Fett", "Bold", "Negrita"], marker: "**", placeholder: "Text" },
  { format: "italic", kind: "inline", label: ["Kursiv", "Italic", "Cursiva"], marker: "_", placeholder: "Text" },
  {
    format: "strike",
    kind: "inline",
    label: ["Durchgestrichen", "Strikethrough", "Tachado"],
    marker: "~~",
    placeholder: "Text",
  },
  { format: "inlineCode", kind: "inline", label: ["Code", "Code", "Código"], marker: "`", placeholder: "Code" },
  {
    format: "bulletList",
    kind: "perLine",
    label: ["Aufzählung", "Bulleted list", "Lista con viñetas"],
    marker: "- ",
    placeholder: "Text",
  },
  {
    format: "numberedList",
    kind: "perLine",
    label: ["Nummerierte Liste", "Numbered list", "Lista numerada"],
    marker: ". ",
    placeholder: "Text",
  },
  { format: "quote", kind: "perLine", label: ["Zitat", "Quote", "Cita"], marker: "> ", placeholder: "Text" },
  {
    format: "codeBlock",
    kind: "block",
    label: ["Codeblock", "Code block", "Bloque de código"],
    marker: "```",
    placeholder: "Code",
  },
];

const BY_FORMAT = new Map(MARKUP_FORMATS.map((spec) => [spec.format, spec]));

export function markupFormatSpec(format: MarkupFormat): MarkupFormatSpec {
  const spec = BY_FORMAT.get(format);
  if (!spec) throw new Error(`unknown markup format ${String(format)}`);
  return spec;
}
