// The personal outbox: every message from the moment it is sent until the service accepted
// it, kept per user in durable storage, so that what the window shows as sending or failed
// survives a restart, a crash included.
import { useEffect, useSyncExternalStore } from "react";
import { adoptLocalStorage, changeDurableRecord } from "../../shared/durableStorage";
import { ownMessageView } from "../../shared/personalApi/conversationViews";
import type { MediaItem, MessageView } from "../../shared/personalApi/records";

export interface PersonalOutboxEntry {
  clientMessageId: string;
  conversationId: string;
  body: string;
  createdAtUtc: string;
  status: "sending" | "failed";
  imageIds: string[];
  memoIds: string[];
  libraryItemIds: string[];
  media: MediaItem[];
  replyToMessageId?: string;
  error?: string;
}

export const outboxKey = (userId: string) => `tavelo.desktop.outbox.v1:${userId || "anonymous"}`;

const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : []);

// What was stored, as failed entries: a message still "sending" when the application ended
// waits for the user. Anything that does not read as a list is an empty outbox.
export function readOutbox(stored: string | null): PersonalOutboxEntry[] {
  if (stored === null) return [];
  let value: unknown;
  try {
    value = JSON.parse(stored);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const entries: PersonalOutboxEntry[] = [];
  for (const item of value) {
    if (!item || typeof item !== "object") continue;
    const raw = item as Record<string, unknown>;
    const media = Array.isArray(raw.media) ? (raw.media.filter((m) => m && typeof m === "object") as MediaItem[]) : [];
    const body = typeof raw.body === "string" ? raw.body : "";
    if (typeof raw.clientMessageId !== "string" || !raw.clientMessageId) continue;
    if (typeof raw.conversationId !== "string" || !raw.conversationId) continue;
    if (body === "" && media.length === 0) continue;
    const entry: PersonalOutboxEntry = {
      clientMessageId: raw.clientMessageId,
      conversationId: raw.conversationId,
      body,
      createdAtUtc: typeof raw.createdAtUtc === "string" ? raw.createdAtUtc : "",
      status: "failed",
      imageIds: texts(raw.imageIds),
      memoIds: texts(raw.memoIds),
      libraryItemIds: texts(raw.libraryItemIds),
      media,
    };
    if (typeof raw.replyToMessageId === "string" && raw.replyToMessageId) entry.replyToMessageId = raw.replyToMessageId;
    if (typeof raw.error === "string") entry.error = raw.error;
    entries.push(entry);
  }
  return entries;
}

// The entry as a row of the message list.
export function outboxMessageView(entry: PersonalOutboxEntry): MessageView {
  const view = ownMessageView(
    `local-${entry.clientMessageId}`,
    entry.conversationId,
    entry.body,
    entry.createdAtUtc,
    entry.status,
    entry.media,
  );
  view.clientMessageId = entry.clientMessageId;
  if (entry.error !== undefined) view.deliveryError = entry.error;
  return view;
}

type Update = (current: PersonalOutboxEntry[]) => PersonalOutboxEntry[];

// What an earlier version kept in local storage under the same key joins the stored outbox
// once; an entry in both counts once, as stored.
function joined(stored: unknown, legacy: string | null): string {
  const entries = readOutbox(typeof stored === "string" ? stored : null);
  const known = new Set(entries.map((entry) => entry.clientMessageId));
  for (const entry of readOutbox(legacy)) if (!known.has(entry.clientMessageId)) entries.push(entry);
  return JSON.stringify(entries);
}

async function load(key: string): Promise<PersonalOutboxEntry[]> {
  try {
    return readOutbox(await adoptLocalStorage(key, key, joined));
  } catch {
    // No durable storage in this engine: local storage is all there is.
    try {
      return readOutbox(window.localStorage.getItem(key));
    } catch {
      return [];
    }
  }
}

// Resolves once the list is on disk; false when it could be kept in memory only.
async function store(key: string, entries: PersonalOutboxEntry[]): Promise<boolean> {
  const text = JSON.stringify(entries);
  try {
    await changeDurableRecord(key, () => text);
    return true;
  } catch {
    try {
      window.localStorage.setItem(key, text);
      return true;
    } catch {
      return false;
    }
  }
}

// One user's outbox for the whole page. It outlives the chat view, so a send that ends after
// the view went away still removes or marks its entry, in memory and in storage. Changes take
// effect one after the other, each shown only once it is stored.
export class PersonalOutboxStore {
  private entries: PersonalOutboxEntry[] = [];
  private readonly listeners = new Set<() => void>();
  // Sends of this page that have not ended yet: their entries really are still "sending".
  private readonly inFlight = new Set<string>();
  private queue: Promise<void> = Promise.resolve();

  constructor(readonly key: string) {
    void this.reload();
  }

  // The last change could not be stored: memory holds the only copy of the outbox.
  private unstored = false;

  private enqueue(step: () => Promise<void>): Promise<void> {
    const next = this.queue.then(step);
    this.queue = next.catch(() => {});
    return next;
  }

  // Reads storage again (when a chat view mounts): everything stored counts as failed, except
  // what this page is still sending. While storage refuses writes, memory is what counts.
  reload(): Promise<void> {
    return this.enqueue(async () => {
      const source = this.unstored ? this.entries : await load(this.key);
      this.entries = source.map((entry) =>
        this.inFlight.has(entry.clientMessageId)
          ? { ...entry, status: "sending" as const, error: undefined }
          : { ...entry, status: "failed" as const },
      );
      this.notify();
    });
  }

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  readonly snapshot = () => this.entries;

  // Resolves once the change is stored and shown.
  readonly update = (change: Update): Promise<void> =>
    this.enqueue(async () => {
      const next = change(this.entries);
      // A full or refused storage keeps the outbox in memory for this run.
      this.unstored = !(await store(this.key, next));
      this.entries = next;
      this.notify();
    });

  sending(clientMessageId: string, running: boolean) {
    if (running) this.inFlight.add(clientMessageId);
    else this.inFlight.delete(clientMessageId);
  }

  private notify() {
    for (const listener of [...this.listeners]) listener();
  }
}

const stores = new Map<string, PersonalOutboxStore>();

export function personalOutboxStore(userId: string): PersonalOutboxStore {
  const key = outboxKey(userId);
  let store = stores.get(key);
  if (!store) stores.set(key, (store = new PersonalOutboxStore(key)));
  return store;
}

// The signed-in user's outbox, read again whenever a chat view mounts or the user changes.
export function usePersonalOutbox(userId: string): [PersonalOutboxEntry[], PersonalOutboxStore] {
  const store = personalOutboxStore(userId);
  useEffect(() => {
    void store.reload();
  }, [store]);
  const entries = useSyncExternalStore(store.subscribe, store.snapshot);
  return [entries, store];
}
