export type PaneName = "rail" | "inspector";

export interface PaneRange {
  minimum: number;
  maximum: number;
  fallback: number;
}

export const PANE_RANGES: Record<PaneName, PaneRange> = {
  rail: { minimum: 220, maximum: 420, fallback: 286 },
  inspector: { minimum: 300, maximum: 560, fallback: 340 },
};

export function paneWidthKey(layoutId: string, pane: PaneName): string {
  return `tavelo.layout.${layoutId}.${pane}`;
}

export function clampPaneWidth(width: number, range: PaneRange): number {
  return Math.min(range.maximum, Math.max(range.minimum, Math.round(width)));
}

// A stored width counts only as a positive finite number; anything else means the default.
export function parseStoredWidth(stored: string | null, range: PaneRange): number {
  const width = stored === null || stored.trim() === "" ? Number.NaN : Number(stored);
  if (!Number.isFinite(width) || width <= 0) return range.fallback;
  return clampPaneWidth(width, range);
}
