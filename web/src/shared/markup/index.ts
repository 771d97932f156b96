export { applyMarkupFormat, applyMarkupFormatToDraft, MARKUP_DRAFT_LIMIT } from "./applyMarkupFormat";
export type { DraftField, MarkupEdit } from "./applyMarkupFormat";
export { MARKUP_FORMATS, MESSAGE_MARKUP_FORMAT, markupFormatSpec } from "./markupFormats";
export type { MarkupFormat, MarkupFormatSpec } from "./markupFormats";
export { MarkupToolbar } from "./MarkupToolbar";
export type { MarkupToolbarProps } from "./MarkupToolbar";
export { MessageMarkup } from "./MessageMarkup";
export { parseInline, parseMarkup } from "./parseMarkup";
export type { MarkupBlock, MarkupInline, MarkupLine } from "./parseMarkup";
