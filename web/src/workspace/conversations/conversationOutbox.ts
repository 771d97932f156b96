// The durable send queue of direct and group conversations: one queue per user, workspace and
// membership in IndexedDB, so writing works offline and survives restarts. Each command keeps
// its request id through every attempt; a refusal turns it into a conflict that waits for the user.

import { openDurableDatabase, writeDurably } from "../../shared/durableStorage";
import { isTransportFailureText } from "../../shared/transportFailure";

export const OUTBOX_DATABASE = "tavelo.workspace.conversation.outbox.v1";
export const OUTBOX_STORE = "commands";
export const OUTBOX_LIMIT = 200;
export const OUTBOX_WAKE_EVENT = "tavelo:workspace-outbox-wake";
export const OUTBOX_SENT_EVENT = "tavelo:workspace-outbox-sent";

export const SCOPE_REQUIRED = "workspace_outbox_scope_required";
export const STORAGE_UNAVAILABLE = "workspace_outbox_storage_unavailable";
export const COMMAND_CHANGED = "workspace_outbox_command_changed";
export const OUTBOX_FULL = "workspace_outbox_full";

const RETRY_BASE_MS = 3_000;
const RETRY_MAX_MS = 60_000;

export interface OutboxOwner {
  userId: string;
  workspaceId: string;
  membershipId: string;
}

export interface OutboxBody {
  text: string;
  parentMessageId: string | null;
  attachmentFileIds: string[];
}

export interface OutboxCommand {
  key: string;
  scope: string;
  conversationId: string;
  clientRequestId: string;
  body: OutboxBody;
  createdAtUtc: string;
  status: "queued" | "conflict";
  attempts: number;
  nextAttemptAt: number;
}

export interface OutboxSnapshot {
  items: OutboxCommand[];
  error: unknown;
}

export interface OutboxSentDetail {
  scope: string;
  conversationId: string;
  message: unknown;
}

const EMPTY: OutboxSnapshot = { items: [], error: null };

// What a change writes: at most one put and one delete, computed inside its transaction.
interface Change<T> {
  put?: OutboxCommand;
  remove?: string;
  result: T;
}

function unavailable() {
  return new Error(STORAGE_UNAVAILABLE);
}

function openDatabase(): Promise<IDBDatabase> {
  return openDurableDatabase(
    OUTBOX_DATABASE,
    1,
    (db) => db.createObjectStore(OUTBOX_STORE, { keyPath: "key" }).createIndex("scope", "scope"),
    unavailable,
  );
}

const byStagingOrder = (a: OutboxCommand, b: OutboxCommand) =>
  a.createdAtUtc < b.createdAtUtc ? -1 : a.createdAtUtc > b.createdAtUtc ? 1 : a.key < b.key ? -1 : a.key > b.key ? 1 : 0;

export function retryDelayMs(previousAttempts: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_BASE_MS * 2 ** Math.min(previousAttempts, 5));
}

// The retry time is on the wall clock, as it outlives the program. One further ahead than the
// longest back-off was set before the clock went back: it is due, or a step back of an hour
// would hold the message up for an hour.
export function isDue(command: OutboxCommand, now = Date.now()): boolean {
  return command.status === "queued" && (command.nextAttemptAt <= now || command.nextAttemptAt - now > RETRY_MAX_MS);
}

export class ConversationOutbox {
  readonly owner: OutboxOwner;
  readonly scope: string;
  private database: Promise<IDBDatabase> | null = null;
  private snapshot: OutboxSnapshot = EMPTY;
  private readonly listeners = new Set<() => void>();

  constructor(owner: OutboxOwner) {
    const userId = owner.userId?.trim() ?? "";
    const workspaceId = owner.workspaceId?.trim() ?? "";
    const membershipId = owner.membershipId?.trim() ?? "";
    if (!userId || !workspaceId || !membershipId) throw new Error(SCOPE_REQUIRED);
    this.owner = { userId, workspaceId, membershipId };
    this.scope = JSON.stringify([userId, workspaceId, membershipId]);
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = () => this.snapshot;

  private publish(next: OutboxSnapshot) {
    this.snapshot = next;
    for (const listener of this.listeners) listener();
  }

  private open(): Promise<IDBDatabase> {
    if (!this.database) {
      const opening = openDatabase().then((db) => {
        db.onversionchange = () => {
          db.close();
          if (this.database === opening) this.database = null;
        };
        return db;
      });
      // A failed open is forgotten, so the next use tries again.
      opening.catch(() => {
        if (this.database === opening) this.database = null;
      });
      this.database = opening;
    }
    return this.database;
  }

  close() {
    const database = this.database;
    this.database = null;
    void database?.then((db) => db.close()).catch(() => {});
  }

  async refresh(): Promise<OutboxCommand[]> {
    try {
      const db = await this.open();
      const items = await new Promise<OutboxCommand[]>((resolve, reject) => {
        const request = db.transaction(OUTBOX_STORE, "readonly").objectStore(OUTBOX_STORE).index("scope").getAll(this.scope);
        request.onsuccess = () => resolve((request.result as OutboxCommand[]).sort(byStagingOrder));
        request.onerror = () => reject(unavailable());
      });
      this.publish({ items, error: null });
      return items;
    } catch (failure) {
      this.publish({ items: this.snapshot.items, error: failure });
      throw failure;
    }
  }

  // One read-write transaction: read the scope, compute, write. A failure of the computation
  // aborts the transaction and is passed on as it is.
  private async change<T>(compute: (commands: OutboxCommand[]) => Change<T>): Promise<T> {
    const db = await this.open();
    const result = await writeDurably(
      db,
      OUTBOX_STORE,
      (store) => store.index("scope").getAll(this.scope),
      (commands, store) => {
        const change = compute(commands as OutboxCommand[]);
        if (change.put) store.put(change.put);
        if (change.remove !== undefined) store.delete(change.remove);
        return change.result;
      },
      unavailable,
    );
    await this.refresh().catch(() => {});
    return result;
  }

  private keyOf(clientRequestId: string) {
    return JSON.stringify([this.scope, clientRequestId]);
  }

  private wake() {
    window.dispatchEvent(new CustomEvent(OUTBOX_WAKE_EVENT, { detail: this.scope }));
  }

  async stage(conversationId: string, body: OutboxBody, clientRequestId: string = crypto.randomUUID()): Promise<OutboxCommand> {
    const command: OutboxCommand = {
      key: this.keyOf(clientRequestId),
      scope: this.scope,
      conversationId,
      clientRequestId,
      body: { text: body.text, parentMessageId: body.parentMessageId ?? null, attachmentFileIds: [...body.attachmentFileIds] },
      createdAtUtc: new Date().toISOString(),
      status: "queued",
      attempts: 0,
      nextAttemptAt: 0,
    };
    const stored = await this.change((commands) => {
      const existing = commands.find((entry) => entry.clientRequestId === clientRequestId);
      if (existing) {
        if (existing.conversationId !== conversationId || JSON.stringify(existing.body) !== JSON.stringify(command.body)) {
          throw new Error(COMMAND_CHANGED);
        }
        return { result: existing };
      }
      if (commands.length >= OUTBOX_LIMIT) throw new Error(OUTBOX_FULL);
      return { put: command, result: command };
    });
    this.wake();
    return stored;
  }

  private update(clientRequestId: string, patch: (command: OutboxCommand) => OutboxCommand) {
    return this.change((commands) => {
      const existing = commands.find((entry) => entry.clientRequestId === clientRequestId);
      return { put: existing ? patch(existing) : undefined, result: undefined };
    });
  }

  failed(clientRequestId: string, isConflict: boolean): Promise<void> {
    return this.update(clientRequestId, (command) => ({
      ...command,
      attempts: command.attempts + 1,
      status: isConflict ? "conflict" : "queued",
      nextAttemptAt: Date.now() + retryDelayMs(command.attempts),
    }));
  }

  async retry(clientRequestId: string): Promise<void> {
    await this.update(clientRequestId, (command) => ({ ...command, status: "queued", nextAttemptAt: 0 }));
    this.wake();
  }

  remove(clientRequestId: string): Promise<void> {
    return this.change((commands) => ({
      remove: commands.some((entry) => entry.clientRequestId === clientRequestId) ? this.keyOf(clientRequestId) : undefined,
      result: undefined,
    }));
  }
}

const CONFLICT_STATUSES = new Set([400, 403, 404, 409, 410, 422]);

export function isConversationSendConflict(failure: unknown): boolean {
  const status = (failure as { status?: unknown } | null)?.status;
  if (typeof status === "number") return CONFLICT_STATUSES.has(status);
  const text = failure instanceof Error ? failure.message : String(failure);
  // A transport failure never reached the service: its numbers are a proxy's or a clock's.
  if (isTransportFailureText(text)) return false;
  return /\b(400|403|404|409|410|422)\b/.test(text);
}

// The composer's text for a failure of the queue itself, in the UI language.
export function outboxErrorText(failure: unknown, languageTag: string): string | null {
  const text = failure instanceof Error ? failure.message : String(failure);
  if (!text.startsWith("workspace_outbox_")) return null;
  const language = languageTag.toLowerCase();
  const [german, english, spanish] =
    text === OUTBOX_FULL
      ? ["Die Offline-Warteschlange ist voll. Dein Entwurf bleibt erhalten.", "The offline queue is full. Your draft has been kept.", "La cola sin conexión está llena. Tu borrador se ha conservado."]
      : [
          "Nachricht konnte nicht lokal gespeichert werden. Dein Entwurf bleibt erhalten.",
          "The message could not be saved locally. Your draft has been kept.",
          "No se pudo guardar el mensaje localmente. Tu borrador se ha conservado.",
        ];
  return language.startsWith("en") ? english : language.startsWith("es") ? spanish : german;
}
