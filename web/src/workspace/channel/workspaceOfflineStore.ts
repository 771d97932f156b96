// Per-user local storage of the channel side: the send queue of channel messages and one
// message cache per channel. Queue writes throw when storage fails, so the caller can tell.
import type { WorkspaceMessage } from "../workspaceRecords";
import { mergeWorkspaceMessages } from "./mergeWorkspaceMessages";

export const OFFLINE_PREFIX = "tavelo.workspace.offline.v1:";
export const OUTBOX_LIMIT = 200;
export const MESSAGE_TEXT_LIMIT = 8000;
export const ATTACHMENT_LIMIT = 10;
export const LAST_ERROR_LIMIT = 500;
export const CACHE_MAX_AGE_MS = 2_592_000_000;

export type OutboxStatus = "queued" | "conflict";

export interface OutboxEntry {
  clientRequestId: string;
  workspaceId: string;
  channelId: string;
  text: string;
  parentMessageId: string | null;
  // Absent on entries written by an older version.
  senderMembershipId?: string;
  attachmentFileIds: string[];
  createdAtUtc: string;
  attempts: number;
  status: OutboxStatus;
  lastError: string;
  nextAttemptAt?: number;
}

export type StagedMessage = Omit<OutboxEntry, "attempts" | "status" | "lastError" | "nextAttemptAt">;

export class WorkspaceOutboxFullError extends Error {
  constructor() {
    super("workspace_outbox_full");
    this.name = "WorkspaceOutboxFullError";
  }
}

const isText = (value: unknown): value is string => typeof value === "string";

// An entry as stored, or null when it cannot be delivered as it stands.
function readEntry(value: unknown): OutboxEntry | null {
  if (value === null || typeof value !== "object") return null;
  const entry = value as Record<string, unknown>;
  if (!isText(entry.clientRequestId) || !isText(entry.workspaceId) || !isText(entry.channelId) || !isText(entry.text)) return null;
  if (entry.attachmentFileIds !== undefined && !Array.isArray(entry.attachmentFileIds)) return null;
  const attachmentFileIds = (entry.attachmentFileIds as unknown[] | undefined) ?? [];
  if (entry.text.length > MESSAGE_TEXT_LIMIT) return null;
  if (entry.text.trim() === "" && attachmentFileIds.length === 0) return null;
  return { ...(entry as unknown as OutboxEntry), attachmentFileIds: attachmentFileIds as string[] };
}

export class WorkspaceOfflineStore {
  readonly userId: string;
  private readonly prefix: string;

  constructor(userId: string) {
    const id = userId.trim();
    if (id === "") throw new Error("A user-bound offline store requires a user identifier.");
    this.userId = id;
    this.prefix = OFFLINE_PREFIX + encodeURIComponent(id);
  }

  private get outboxKey() {
    return `${this.prefix}:outbox`;
  }

  messagesKey(workspaceId: string, channelId: string) {
    return `${this.prefix}:messages:${encodeURIComponent(workspaceId)}:${encodeURIComponent(channelId)}`;
  }

  readQueue(): OutboxEntry[] {
    try {
      const parsed: unknown = JSON.parse(localStorage.getItem(this.outboxKey) ?? "[]");
      if (!Array.isArray(parsed)) return [];
      return parsed.map(readEntry).filter((entry): entry is OutboxEntry => entry !== null);
    } catch {
      return [];
    }
  }

  writeQueue(entries: OutboxEntry[]) {
    localStorage.setItem(this.outboxKey, JSON.stringify(entries));
  }

  // Adds the entry at the end, replacing one with its id; refuses a 201st entry.
  stage(message: StagedMessage): OutboxEntry[] {
    const queue = this.readQueue();
    const others = queue.filter((entry) => entry.clientRequestId !== message.clientRequestId);
    if (others.length === queue.length && queue.length >= OUTBOX_LIMIT) throw new WorkspaceOutboxFullError();
    const next = [...others, { ...message, attempts: 0, status: "queued" as const, lastError: "" }];
    this.writeQueue(next);
    return next;
  }

  // Rewrites one entry; nothing happens when it is gone meanwhile.
  change(clientRequestId: string, patch: (entry: OutboxEntry) => OutboxEntry): OutboxEntry[] {
    const queue = this.readQueue();
    if (!queue.some((entry) => entry.clientRequestId === clientRequestId)) return queue;
    const next = queue.map((entry) => (entry.clientRequestId === clientRequestId ? patch(entry) : entry));
    this.writeQueue(next);
    return next;
  }

  remove(clientRequestId: string): OutboxEntry[] {
    const next = this.readQueue().filter((entry) => entry.clientRequestId !== clientRequestId);
    this.writeQueue(next);
    return next;
  }

  // The cached messages of a channel, or null when there are none still valid.
  loadMessages(workspaceId: string, channelId: string, now = Date.now()): WorkspaceMessage[] | null {
    const key = this.messagesKey(workspaceId, channelId);
    try {
      const raw = localStorage.getItem(key);
      const record = raw === null ? null : (JSON.parse(raw) as { savedAtUtc?: unknown; items?: unknown } | null);
      const savedAt = Date.parse(String(record?.savedAtUtc));
      if (!record || !Array.isArray(record.items) || !(now - savedAt <= CACHE_MAX_AGE_MS)) {
        localStorage.removeItem(key);
        return null;
      }
      return mergeWorkspaceMessages([], record.items as WorkspaceMessage[]);
    } catch {
      return null;
    }
  }

  saveMessages(workspaceId: string, channelId: string, messages: WorkspaceMessage[]) {
    try {
      const record = { savedAtUtc: new Date().toISOString(), items: mergeWorkspaceMessages([], messages) };
      localStorage.setItem(this.messagesKey(workspaceId, channelId), JSON.stringify(record));
    } catch {
      // A cache that cannot be written only costs the offline view.
    }
  }
}
