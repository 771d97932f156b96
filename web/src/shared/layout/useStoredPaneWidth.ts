import { useState } from "react";

import { readStored, writeStored } from "../storage";
import { clampPaneWidth, parseStoredWidth } from "./paneWidth";
import type { PaneRange } from "./paneWidth";

// A pane width kept under a storage key: read once, every change clamped and stored at once.
export function useStoredPaneWidth(key: string, range: PaneRange): [number, (width: number) => void, () => void] {
  const [width, setWidth] = useState(() => parseStoredWidth(readStored(key), range));
  const change = (next: number) => {
    if (!Number.isFinite(next)) return;
    const clamped = clampPaneWidth(next, range);
    writeStored(key, String(clamped));
    setWidth(clamped);
  };
  const reset = () => change(range.fallback);
  return [width, change, reset];
}
