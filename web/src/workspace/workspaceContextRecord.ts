// The context the user last chose (personal or one workspace), kept per user across restarts.
import { readStored, writeStored } from "../shared/storage";

export const WORKSPACE_CONTEXT_KEY = "tavelo.desktop.workspace-context.v1";

export type SavedContext = { context: "personal" } | { context: "workspace"; workspaceId: string };

const WORKSPACE_ID = /^[A-Za-z0-9_-]{3,256}$/;

const keyFor = (userId: string) => `${WORKSPACE_CONTEXT_KEY}.${encodeURIComponent(userId)}`;

function parse(raw: string | null, userId: string): SavedContext | null {
  if (raw === null) return null;
  try {
    const record = JSON.parse(raw) as Record<string, unknown> | null;
    if (!record || typeof record !== "object" || record.version !== 1 || record.userId !== userId) return null;
    if (record.context === "personal") return { context: "personal" };
    if (record.context === "workspace" && typeof record.workspaceId === "string" && WORKSPACE_ID.test(record.workspaceId)) {
      return { context: "workspace", workspaceId: record.workspaceId };
    }
    return null;
  } catch {
    return null;
  }
}

// The per-user record first; older builds wrote the bare key.
export function readSavedContext(userId: string): SavedContext | null {
  return parse(readStored(keyFor(userId)), userId) ?? parse(readStored(WORKSPACE_CONTEXT_KEY), userId);
}

export function saveContext(userId: string, saved: SavedContext): void {
  const record =
    saved.context === "workspace"
      ? { version: 1, userId, context: "workspace", workspaceId: saved.workspaceId }
      : { version: 1, userId, context: "personal" };
  writeStored(keyFor(userId), JSON.stringify(record));
}
