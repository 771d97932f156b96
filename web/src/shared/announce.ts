// Speaks a short text to screen readers now. Qt's accessibility bridge on Linux carries no live
// region of the page, so `aria-live` alone reaches nobody there: the shell raises the
// announcement itself. Outside the shell, and from a window hidden in the tray, whose news the
// desktop's notifications carry, nothing is spoken.
import { nativeBridge } from "./bridge";

export function announce(text: string, win: Window = window): void {
  const spoken = text.trim();
  if (spoken === "" || win.document.visibilityState === "hidden") return;
  nativeBridge(win)?.announce?.(spoken);
}
