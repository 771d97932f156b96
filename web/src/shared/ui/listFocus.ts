import type { KeyboardEvent } from "react";

// A long list of choices is one Tab stop: the arrows, Home and End move focus between its
// enabled items (those matching `selector` inside the element handling the key).
export function moveListFocus(event: KeyboardEvent<HTMLElement>, selector: string): void {
  const items = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(selector)).filter((item) => !item.matches(":disabled"));
  const at = items.indexOf(document.activeElement as HTMLElement);
  if (at < 0 || event.altKey || event.ctrlKey || event.metaKey) return;
  const next =
    event.key === "ArrowDown" ? Math.min(at + 1, items.length - 1)
    : event.key === "ArrowUp" ? Math.max(at - 1, 0)
    : event.key === "Home" ? 0
    : event.key === "End" ? items.length - 1
    : -1;
  if (next < 0) return;
  event.preventDefault();
  items[next].focus();
  items[next].scrollIntoView?.({ block: "nearest" });
}

// Which item holds the list's one Tab stop: the one last focused while it is still listed, else
// the chosen one, else the first.
export function tabStopOf(keys: readonly string[], focused: string | null, chosen: string | null): string | null {
  if (focused !== null && keys.includes(focused)) return focused;
  if (chosen !== null && keys.includes(chosen)) return chosen;
  return keys[0] ?? null;
}
