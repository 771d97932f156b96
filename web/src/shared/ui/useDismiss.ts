import { useEffect, useRef } from "react";
import type { RefObject } from "react";

// Closes an open panel or popover as people expect: Escape, a press outside it, and the owner
// going away (a screen that unmounts on navigation, or a `closeKey` that changes, such as the
// section). Focus goes back to the element that had it when the panel opened (its button),
// unless the user has moved it somewhere else meanwhile. A press on that button is left to the
// button, so its own toggle closes the panel instead of closing and reopening it.
export function useDismiss<T extends HTMLElement = HTMLElement>(
  open: boolean,
  onClose: () => void,
  closeKey?: unknown,
): RefObject<T | null> {
  const panel = useRef<T>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const key = useRef(closeKey);

  useEffect(() => {
    if (key.current === closeKey) return;
    key.current = closeKey;
    if (open) close.current();
  }, [closeKey, open]);

  useEffect(() => {
    if (!open) return undefined;
    const focused = document.activeElement;
    const opener = focused instanceof HTMLElement && focused !== document.body ? focused : null;
    const inside = (target: EventTarget | null) => target instanceof Node && (panel.current?.contains(target) ?? false);
    // A press on the panel's own text keeps focus in the panel rather than handing it to a
    // focusable region around it, so closing can still give it back to the button.
    if (panel.current && !panel.current.hasAttribute("tabindex")) panel.current.tabIndex = -1;

    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      event.preventDefault();
      close.current();
    };
    const onPress = (event: PointerEvent) => {
      const target = event.target;
      if (inside(target) || (target instanceof Node && opener?.contains(target))) return;
      close.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
      const now = document.activeElement;
      if (opener?.isConnected && (now === null || now === document.body || inside(now))) opener.focus();
    };
  }, [open]);

  return panel;
}
