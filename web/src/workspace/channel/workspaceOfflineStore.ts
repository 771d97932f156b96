// Per-user storage of the channel side: the send queue of channel messages, in durable storage
// so that a queued message is on disk before it shows, and one message cache per channel in
// local storage. Queue writes reject when storage fails, so the caller can tell.
import { adoptLocalStorage, changeDurableRecord } from "../../shared/durableStorage";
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

function readQueueText(text: string | null): OutboxEntry[] {
  try {
    const parsed: unknown = JSON.parse(text ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.map(readEntry).filter((entry): entry is OutboxEntry => entry !== null);
  } catch {
    return [];
  }
}

function readLocal(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export class WorkspaceOfflineStore {
  readonly userId: string;
  private readonly prefix: string;

  constructor(userId: string) {
    const id = userId.trim();
    if (id === "") throw new Error("A user-bound offline store requires a user identifier.");
    this.userId = id;
    this.prefix = OFFLINE_PREFIX + encodeURIComponent(id);
    this.loaded = this.enqueue(() => this.load());
  }

  private get outboxKey() {
    return `${this.prefix}:outbox`;
  }

  messagesKey(workspaceId: string, channelId: string) {
    return `${this.prefix}:messages:${encodeURIComponent(workspaceId)}:${encodeURIComponent(channelId)}`;
  }

  // The queue as last stored; every change starts from it, one after the other, after the
  // stored queue was read.
  private queue: OutboxEntry[] = [];
  private pending: Promise<unknown> = Promise.resolve();
  private readonly loaded: Promise<OutboxEntry[]>;

  private enqueue<T>(step: () => Promise<T>): Promise<T> {
    const next = this.pending.then(step);
    this.pending = next.catch(() => {});
    return next;
  }

  // The queue once read from storage, with what an earlier version kept in local storage.
  ready(): Promise<OutboxEntry[]> {
    return this.loaded;
  }

  private async load(): Promise<OutboxEntry[]> {
    const merge = (stored: unknown, legacy: string | null) => {
      const entries = readQueueText(typeof stored === "string" ? stored : null);
      const known = new Set(entries.map((entry) => entry.clientRequestId));
      for (const entry of readQueueText(legacy)) if (!known.has(entry.clientRequestId)) entries.push(entry);
      return JSON.stringify(entries);
    };
    try {
      this.queue = readQueueText(await adoptLocalStorage(this.outboxKey, this.outboxKey, merge));
    } catch {
      // No durable storage in this engine: local storage is all there is.
      this.queue = readQueueText(readLocal(this.outboxKey));
    }
    return this.queue;
  }

  readQueue(): OutboxEntry[] {
    return this.queue;
  }

  // Resolves with the new queue once it is on disk.
  private write(change: (queue: OutboxEntry[]) => OutboxEntry[]): Promise<OutboxEntry[]> {
    return this.enqueue(async () => {
      const next = change(this.queue);
      if (next === this.queue) return next;
      const text = JSON.stringify(next);
      try {
        await changeDurableRecord(this.outboxKey, () => text);
      } catch {
        // No durable storage here: local storage, or the caller learns the queue was not kept.
        localStorage.setItem(this.outboxKey, text);
      }
      this.queue = next;
      return next;
    });
  }

  // Adds the entry at the end, replacing one with its id; refuses a 201st entry.
  stage(message: StagedMessage): Promise<OutboxEntry[]> {
    return this.write((queue) => {
      const others = queue.filter((entry) => entry.clientRequestId !== message.clientRequestId);
      if (others.length === queue.length && queue.length >= OUTBOX_LIMIT) throw new WorkspaceOutboxFullError();
      return [...others, { ...message, attempts: 0, status: "queued" as const, lastError: "" }];
    });
  }

  // Rewrites one entry; nothing happens when it is gone meanwhile.
  change(clientRequestId: string, patch: (entry: OutboxEntry) => OutboxEntry): Promise<OutboxEntry[]> {
    return this.write((queue) =>
      queue.some((entry) => entry.clientRequestId === clientRequestId)
        ? queue.map((entry) => (entry.clientRequestId === clientRequestId ? patch(entry) : entry))
        : queue,
    );
  }

  remove(clientRequestId: string): Promise<OutboxEntry[]> {
    return this.write((queue) =>
      queue.some((entry) => entry.clientRequestId === clientRequestId) ? queue.filter((entry) => entry.clientRequestId !== clientRequestId) : queue,
    );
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
