import type { RemoteTile } from "./remoteTiles";

export type MeetingLayout = "grid" | "focus";

export const LOCAL_CAMERA = "local-camera";
export const LOCAL_SCREEN = "local-screen";

// The chosen tile while it can be focused, else the first remote screen, else the first
// remote picture, else the own camera.
export function focusedTile(chosen: string | null, tiles: readonly RemoteTile[], sharing: boolean): string {
  const candidates = [LOCAL_CAMERA, ...(sharing ? [LOCAL_SCREEN] : []), ...tiles.map((tile) => tile.id)];
  if (chosen && candidates.includes(chosen)) return chosen;
  return (
    tiles.find((tile) => tile.kind === "screen")?.id ?? tiles.find((tile) => tile.kind !== "audio")?.id ?? LOCAL_CAMERA
  );
}

// A remote screen share always shows in focus.
export function effectiveLayout(chosen: MeetingLayout, tiles: readonly RemoteTile[]): MeetingLayout {
  return tiles.some((tile) => tile.kind === "screen") ? "focus" : chosen;
}
