// The composer's emoji menu: a menu button whose menu takes focus, moves it with the arrows and
// hands it back to its button on Escape.
import { useEffect, useState } from "react";
import type { KeyboardEvent } from "react";

import { useLocale } from "../../shared/locale";
import { IconButton } from "../../shared/ui/IconButton";
import { useDismiss } from "../../shared/ui/useDismiss";
import { ChatIcon } from "../conversations/icons";

// Each emoji with its name in German, English and Spanish: a glyph alone is read as nothing.
export const COMPOSER_EMOJI = [
  ["😀", "Grinsendes Gesicht", "Grinning face", "Cara sonriente"],
  ["😂", "Tränen lachendes Gesicht", "Face with tears of joy", "Cara llorando de risa"],
  ["❤️", "Rotes Herz", "Red heart", "Corazón rojo"],
  ["👍", "Daumen hoch", "Thumbs up", "Pulgar hacia arriba"],
  ["🎉", "Konfetti", "Party popper", "Confeti"],
  ["🙏", "Gefaltete Hände", "Folded hands", "Manos juntas"],
  ["🔥", "Feuer", "Fire", "Fuego"],
  ["✨", "Funkeln", "Sparkles", "Destellos"],
] as const;

const STEP: Record<string, number> = { ArrowDown: 1, ArrowRight: 1, ArrowUp: -1, ArrowLeft: -1 };

const menuItems = (menu: HTMLElement | null) => Array.from(menu?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);

export interface EmojiMenuProps {
  // The menu closes when this changes (another conversation).
  closeKey: string;
  onChoose: (emoji: string) => void;
}

export function EmojiMenu({ closeKey, onChoose }: EmojiMenuProps) {
  const { t } = useLocale();
  // Open, and which item takes focus: the first, or the last when opened with ArrowUp.
  const [open, setOpen] = useState<"first" | "last" | null>(null);
  const menu = useDismiss<HTMLDivElement>(open !== null, () => setOpen(null), closeKey);

  // After the dismissal above has noted the button as the place to return to.
  useEffect(() => {
    if (open === null) return;
    const all = menuItems(menu.current);
    all[open === "first" ? 0 : all.length - 1]?.focus();
  }, [open, menu]);

  const onButtonKey = (event: KeyboardEvent) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    setOpen(event.key === "ArrowDown" ? "first" : "last");
  };

  const onMenuKey = (event: KeyboardEvent) => {
    if (event.key === "Tab") {
      setOpen(null);
      return;
    }
    const all = menuItems(menu.current);
    const at = all.indexOf(document.activeElement as HTMLElement);
    let next: number;
    if (event.key in STEP) {
      const step = STEP[event.key];
      next = at < 0 ? (step > 0 ? 0 : all.length - 1) : (at + step + all.length) % all.length;
    } else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = all.length - 1;
    else return;
    event.preventDefault();
    all[next]?.focus();
  };

  const label = t("Emoji auswählen", "Choose emoji", "Elegir emoji");
  return (
    <div className="emoji-picker-anchor">
      <IconButton
        label={label}
        aria-expanded={open !== null}
        aria-haspopup="menu"
        onKeyDown={onButtonKey}
        onClick={() => setOpen((shown) => (shown === null ? "first" : null))}
      >
        <ChatIcon name="smile" />
      </IconButton>
      {open !== null ? (
        <div ref={menu} className="emoji-picker" role="menu" aria-label="Emoji" onKeyDown={onMenuKey}>
          {COMPOSER_EMOJI.map(([emoji, de, en, es]) => (
            <button
              key={emoji}
              type="button"
              role="menuitem"
              tabIndex={-1}
              aria-label={t(de, en, es)}
              title={t(de, en, es)}
              onClick={() => {
                onChoose(emoji);
                setOpen(null);
              }}
            >
              {emoji}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
