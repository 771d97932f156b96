// The personal outbox: every message from the moment it is sent until the service accepted
// it, kept in local storage per user so that a failed message survives a restart.
import { useCallback, useEffect, useState } from "react";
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

function load(key: string): PersonalOutboxEntry[] {
  try {
    return readOutbox(window.localStorage.getItem(key));
  } catch {
    return [];
  }
}

// The signed-in user's outbox, read when the key changes and written back after every change.
export function usePersonalOutbox(userId: string): [PersonalOutboxEntry[], (update: Update) => void] {
  const key = outboxKey(userId);
  const [state, setState] = useState(() => ({ key, entries: load(key) }));
  let current = state;
  if (state.key !== key) {
    current = { key, entries: load(key) };
    setState(current);
  }

  useEffect(() => {
    try {
      window.localStorage.setItem(state.key, JSON.stringify(state.entries));
    } catch {
      // A full or refused storage keeps the outbox in memory for this run.
    }
  }, [state]);

  const update = useCallback(
    (change: Update) => setState((previous) => (previous.key === key ? { key, entries: change(previous.entries) } : previous)),
    [key],
  );
  return [current.entries, update];
}
