// The ids of notifications already handled, per workspace and membership, so nothing is shown
// twice across restarts.
export const NOTIFIED_PREFIX = "tavelo-workspace-native-notifications-v2:";
export const NOTIFIED_LIMIT = 512;

const keyOf = (workspaceId: string, membershipId: string) => `${NOTIFIED_PREFIX}${workspaceId}:${membershipId}`;

// The stored ids, or null when none are stored (or the value is not a list of texts).
export function loadNotifiedIds(workspaceId: string, membershipId: string): string[] | null {
  try {
    const raw = localStorage.getItem(keyOf(workspaceId, membershipId));
    if (raw === null) return null;
    const parsed: unknown = JSON.parse(raw);
    return Array.isArray(parsed) && parsed.every((id) => typeof id === "string") ? parsed : null;
  } catch {
    return null;
  }
}

export function storeNotifiedIds(workspaceId: string, membershipId: string, ids: string[]) {
  try {
    localStorage.setItem(keyOf(workspaceId, membershipId), JSON.stringify(ids.slice(-NOTIFIED_LIMIT)));
  } catch {
    // The next pass stores again.
  }
}
