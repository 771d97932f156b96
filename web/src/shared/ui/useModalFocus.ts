import { useEffect, useRef, useState } from "react";
import type { KeyboardEvent as ReactKeyboardEvent, RefObject } from "react";

import { focusMainContent, returnFocusTo } from "./focusReturn";

const TABBABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "audio[controls]",
  "video[controls]",
  "[contenteditable]:not([contenteditable=false])",
  "[tabindex]",
].join(",");
const FIELD = "input:not([disabled]):not([type=hidden]), select:not([disabled]), textarea:not([disabled])";
const CHOICE = new Set(["radio", "checkbox", "button", "submit", "reset", "file", "color", "range"]);
const typesInto = (element: HTMLElement) => !(element instanceof HTMLInputElement && CHOICE.has(element.type));

// Without layout (a test document) every element counts as drawn.
function drawn(element: HTMLElement): boolean {
  if (element.closest("[hidden], [inert]")) return false;
  return element.getClientRects().length > 0 || document.documentElement.getClientRects().length === 0;
}

export function tabbablesIn(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(TABBABLE)).filter(
    (element) => element.tabIndex >= 0 && drawn(element),
  );
}

// Open modal dialogs, innermost last: only that one answers keys and holds focus.
const open: HTMLElement[] = [];
// Where each open dialog gives focus back to, first choice first.
const returns = new WeakMap<HTMLElement, (HTMLElement | null)[]>();

interface Origin {
  before: Element | null;
  // Where the dialog that opened this one came from: a dialog opened from another one that
  // closes first (a call taken from its prompt) gives focus back there.
  inherited: (HTMLElement | null)[];
}

function originNow(): Origin {
  const before = document.activeElement;
  const onPage = before === null || before === document.body;
  const host = onPage ? open[open.length - 1] : open.find((dialog) => dialog.contains(before));
  return { before, inherited: (host && returns.get(host)) || [] };
}

export interface ModalFocus<T extends HTMLElement> {
  ref: RefObject<T | null>;
  onKeyDown: (event: ReactKeyboardEvent) => void;
}

export interface ModalFocusOptions {
  // The dialog opened on its own (an incoming call), not on the user's step: focus goes to the
  // dialog itself, so that a key meant for the page triggers none of its actions.
  unasked?: boolean;
}

// The focus rules every modal dialog shares: focus moves in when it opens (to its first text field,
// else its first field or control; an unasked dialog takes it itself), Tab and Shift+Tab go round inside it, Escape asks it to close (the
// caller decides whether it may), and when it goes away focus returns, without scrolling, to the
// control that had it before, unless the user has meanwhile put it somewhere else; when that
// control is gone, to where the dialog that opened this one came from, else to the main content.
export function useModalFocus<T extends HTMLElement = HTMLElement>(
  onEscape: () => void,
  { unasked = false }: ModalFocusOptions = {},
): ModalFocus<T> {
  const ref = useRef<T>(null);
  const escape = useRef(onEscape);
  escape.current = onEscape;
  // Read while rendering: a field with autoFocus takes focus before any effect runs.
  const [{ before, inherited }] = useState(originNow);

  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return undefined;
    const opener = before instanceof HTMLElement && before !== document.body && !dialog.contains(before) ? before : null;
    open.push(dialog);
    const targets = [opener, ...inherited];
    returns.set(dialog, targets);
    if (!dialog.hasAttribute("tabindex")) dialog.tabIndex = -1;
    if (unasked) dialog.focus();
    else if (!dialog.contains(document.activeElement)) {
      // A field one types into first, so that typed text and Enter reach the form.
      const fields = Array.from(dialog.querySelectorAll<HTMLElement>(FIELD)).filter(drawn);
      (fields.find(typesInto) ?? fields[0] ?? tabbablesIn(dialog)[0] ?? dialog).focus();
    }

    const top = () => open[open.length - 1] === dialog;
    let backwards = false;
    const onKey = (event: KeyboardEvent) => {
      if (!top()) return;
      if (event.key === "Escape" && !event.defaultPrevented && !dialog.contains(event.target as Node)) {
        // Focus left the dialog (a press on its backdrop): Escape still belongs to it.
        event.preventDefault();
        escape.current();
        return;
      }
      if (event.key !== "Tab" || event.altKey || event.ctrlKey || event.metaKey) return;
      backwards = event.shiftKey;
      const stops = tabbablesIn(dialog);
      if (stops.length === 0) {
        event.preventDefault();
        dialog.focus();
        return;
      }
      const first = stops[0];
      const last = stops[stops.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && dialog.contains(active) && active !== dialog;
      if (!inside || (backwards ? active === first : active === last)) {
        event.preventDefault();
        (backwards ? last : first).focus();
      }
    };
    // Tab from a control the list above does not know the order of (a radio group) is left to the
    // browser; should focus land outside, it is brought back to the end it went past.
    const onFocusIn = (event: FocusEvent) => {
      if (!top() || !(event.target instanceof Node) || dialog.contains(event.target)) return;
      const stops = tabbablesIn(dialog);
      (backwards ? stops[stops.length - 1] : stops[0])?.focus();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("focusin", onFocusIn);
      open.splice(open.indexOf(dialog), 1);
      const now = document.activeElement;
      if (now && now !== document.body && now.isConnected && !dialog.contains(now)) return;
      // The opener may still be disabled by the step the dialog started (a form being sent):
      // focus waits for it.
      if (dialog.contains(now)) (now as HTMLElement).blur();
      const target = targets.find((control) => control?.isConnected) ?? null;
      if (target) returnFocusTo(target);
      else focusMainContent();
    };
  }, [before, inherited, unasked]);

  // Escape while focus is inside: handled here so that a panel or screen behind the dialog does
  // not close on the same key.
  const onKeyDown = (event: ReactKeyboardEvent) => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    if (open[open.length - 1] !== ref.current) return;
    event.stopPropagation();
    event.preventDefault();
    escape.current();
  };

  return { ref, onKeyDown };
}
