import type { ReactNode } from "react";

import { IconButton } from "../ui/IconButton";
import { MARKUP_FORMATS } from "./markupFormats";
import type { MarkupFormat } from "./markupFormats";
import { MarkupIcon } from "./markupIcons";

export interface MarkupToolbarProps {
  disabled?: boolean;
  onFormat: (format: MarkupFormat) => void;
  // The `t` of useLocale.
  translate: (german: string, english: string, spanish: string) => string;
  // An extra control placed after the format buttons.
  after?: ReactNode;
}

export function MarkupToolbar({ disabled = false, onFormat, translate, after }: MarkupToolbarProps) {
  return (
    <div
      className="message-formatting-toolbar"
      role="toolbar"
      aria-label={translate("Nachricht formatieren", "Format message", "Dar formato al mensaje")}
    >
      {MARKUP_FORMATS.map(({ format, label }) => (
        <IconButton
          key={format}
          label={translate(...label)}
          className="message-formatting-toolbar__button"
          disabled={disabled}
          // Keeps the selection in the message field while the button is pressed.
          onMouseDown={(event) => event.preventDefault()}
          onClick={() => onFormat(format)}
        >
          <MarkupIcon format={format} />
        </IconButton>
      ))}
      {after}
    </div>
  );
}
