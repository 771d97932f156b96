// The member's read position in a channel or conversation, and the window event that tells
// every counter about a fresh one.
import type { WorkspaceRequestFn } from "../files/filesApi";

export interface ReadStateRecord {
  workspaceId: string;
  channelId: string;
  membershipId: string;
  unreadCount: number;
  lastReadMessageId: string | null;
  lastReadAtUtc: string | null;
}

export const INVALID_READ_STATE = "Invalid conversation read state";
export const READ_STATE_EVENT = "tavelo:conversation-read-state";

export function checkReadState(record: unknown, workspaceId: string, channelId: string, membershipId: string): ReadStateRecord {
  const r = record as Partial<ReadStateRecord> | null;
  const valid =
    r !== null &&
    typeof r === "object" &&
    r.workspaceId === workspaceId &&
    r.channelId === channelId &&
    r.membershipId === membershipId &&
    Number.isInteger(r.unreadCount) &&
    (r.unreadCount as number) >= 0;
  if (!valid) throw new Error(INVALID_READ_STATE);
  return r as ReadStateRecord;
}

export async function readReadState(
  request: WorkspaceRequestFn,
  path: string,
  workspaceId: string,
  channelId: string,
  membershipId: string,
): Promise<ReadStateRecord> {
  return checkReadState(await request("GET", `${path}/read-state`), workspaceId, channelId, membershipId);
}

export function dispatchReadState(record: ReadStateRecord) {
  window.dispatchEvent(new CustomEvent(READ_STATE_EVENT, { detail: record }));
}
