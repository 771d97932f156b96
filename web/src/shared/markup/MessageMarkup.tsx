import { useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { useLocale } from "../locale";
import { TEXT_PART, textParts } from "../longText";

import { MESSAGE_MARKUP_FORMAT } from "./markupFormats";
import { parseMarkup } from "./parseMarkup";
import type { MarkupBlock, MarkupLine } from "./parseMarkup";

// Message text reaches the page only as React text children, never as HTML.
function renderLine(line: MarkupLine): ReactNode[] {
  return line.map((run, index) => {
    switch (run.kind) {
      case "strong":
        return <strong key={index}>{run.text}</strong>;
      case "strike":
        return <del key={index}>{run.text}</del>;
      case "code":
        return <code key={index}>{run.text}</code>;
      case "emphasis":
        return <em key={index}>{run.text}</em>;
      default:
        return run.text;
    }
  });
}

function renderBlock(block: MarkupBlock, key: number): ReactNode {
  switch (block.kind) {
    case "codeBlock":
      return (
        <pre key={key} className="message-rich-text__code">
          <code>{block.code}</code>
        </pre>
      );
    case "bulletList":
    case "numberedList": {
      const items = block.items.map((item, index) => <li key={index}>{renderLine(item)}</li>);
      return block.kind === "bulletList" ? (
        <ul key={key} className="message-rich-text__list">
          {items}
        </ul>
      ) : (
        <ol key={key} className="message-rich-text__list">
          {items}
        </ol>
      );
    }
    case "quote":
      return (
        <blockquote key={key} className="message-rich-text__quote">
          {block.lines.map((line, index) => (
            <div key={index} className="message-rich-text__line">
              {renderLine(line)}
            </div>
          ))}
        </blockquote>
      );
    case "line":
      return (
        <div key={key} className="message-rich-text__line">
          {renderLine(block.content)}
        </div>
      );
  }
}

// A long text is drawn in parts, each at the reader's asking: drawn at once, a text of some
// megabytes holds the window for seconds.
export function MessageMarkup({ text }: { text: string }) {
  const { t } = useLocale();
  const [parts, setParts] = useState(1);
  const shown = textParts(text, parts);
  const blocks = useMemo(() => parseMarkup(shown), [shown]);
  const root = useRef<HTMLDivElement>(null);
  const cut = shown.length < text.length;
  const showMore = () => {
    setParts(parts + 1);
    // The button leaves with the last part: the reader stays at the text.
    if (textParts(text, parts + 1).length === text.length) root.current?.focus({ preventScroll: true });
  };
  return (
    <div ref={root} className="message-rich-text" data-message-format={MESSAGE_MARKUP_FORMAT} tabIndex={text.length > TEXT_PART ? -1 : undefined}>
      {blocks.map(renderBlock)}
      {cut ? (
        <button type="button" className="text-button message-rich-text__more" onClick={showMore}>
          {t("… mehr anzeigen", "… show more", "… mostrar más")}
        </button>
      ) : null}
    </div>
  );
}
