import { useMemo } from "react";
import type { ReactNode } from "react";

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

export function MessageMarkup({ text }: { text: string }) {
  const blocks = useMemo(() => parseMarkup(text), [text]);
  return (
    <div className="message-rich-text" data-message-format={MESSAGE_MARKUP_FORMAT}>
      {blocks.map(renderBlock)}
    </div>
  );
}
