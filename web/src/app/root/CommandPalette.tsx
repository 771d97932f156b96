import { useEffect, useMemo, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, ReactNode } from "react";

import { IconButton } from "../../shared/ui/IconButton";
import { Icon } from "../../shared/ui/icons";
import { focusIsLost, focusMainContent } from "../../shared/ui/focusReturn";
import { ModalDialog } from "../../shared/ui/ModalDialog";

export interface PaletteCommand {
  id: string;
  label: string;
  description: string;
  keywords?: string[];
  icon?: ReactNode;
  action: () => void;
}

export interface CommandPaletteProps {
  open: boolean;
  title: string;
  placeholder: string;
  emptyLabel: string;
  closeLabel: string;
  commands: PaletteCommand[];
  onClose: () => void;
}

export function matchingCommands(commands: PaletteCommand[], query: string): PaletteCommand[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return commands;
  return commands.filter((command) =>
    [command.label, command.description, ...(command.keywords ?? [])].join(" ").toLowerCase().includes(needle),
  );
}

// The shared dialog rules give focus back to where it was; when that element has gone or cannot
// take focus, the main content region takes it.
function restoreFocus() {
  if (focusIsLost()) focusMainContent();
}

export function CommandPalette(props: CommandPaletteProps) {
  const { open, title, placeholder, emptyLabel, closeLabel, commands, onClose } = props;
  const [query, setQuery] = useState("");
  const search = useRef<HTMLInputElement>(null);
  const onCloseRef = useRef(onClose);
  onCloseRef.current = onClose;

  // The shared dialog rules hold Escape from the dialog and the page, Tab and the way back; this
  // adds Escape from anywhere in the window.
  useEffect(() => {
    if (!open) return undefined;
    const frame = requestAnimationFrame(() => search.current?.focus());
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      onCloseRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("keydown", onKey);
      setQuery("");
      restoreFocus();
    };
  }, [open]);

  const matches = useMemo(() => matchingCommands(commands, query), [commands, query]);

  if (!open) return null;

  const run = (command: PaletteCommand) => {
    command.action();
    onClose();
  };

  const onSearchKey = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    if (matches.length > 0) run(matches[0]);
  };

  return (
    <div
      className="command-palette-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <ModalDialog className="command-palette" aria-label={title} onEscape={onClose}>
        <div className="command-palette__header">
          <input
            ref={search}
            className="command-palette__search"
            type="search"
            value={query}
            placeholder={placeholder}
            aria-label={title}
            onChange={(event) => setQuery(event.target.value)}
            onKeyDown={onSearchKey}
          />
          <IconButton label={closeLabel} className="command-palette__close" onClick={onClose}>
            <Icon name="close" />
          </IconButton>
        </div>
        {matches.length === 0 ? (
          <p className="command-palette__empty">{emptyLabel}</p>
        ) : (
          <ul className="command-palette__list">
            {matches.map((command, index) => (
              <li key={command.id}>
                <button
                  type="button"
                  className={`command-palette__item${index === 0 ? " command-palette__item--highlighted" : ""}`}
                  data-highlighted={index === 0 ? "true" : undefined}
                  data-command-id={command.id}
                  onClick={() => run(command)}
                >
                  {command.icon ? <span className="command-palette__icon">{command.icon}</span> : null}
                  <span className="command-palette__text">
                    <span className="command-palette__label">{command.label}</span>
                    <span className="command-palette__description">{command.description}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        )}
      </ModalDialog>
    </div>
  );
}
