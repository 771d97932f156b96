// The personal realtime events ("tavelo-personal-realtime/v1") and the page-wide bus that hands
// them to the chat view and the activity hook. A listener called with nothing is the reconcile
// signal: events may have been missed, everything is to be read again.

export const PERSONAL_EVENT_TYPES = [
  "personal.message.created",
  "personal.message.updated",
  "personal.message.deleted",
  "personal.message.read",
  "personal.reaction.changed",
  "personal.conversation.changed",
  "personal.typing.started",
  "personal.typing.stopped",
  "personal.presence.changed",
] as const;

export type PersonalEventType = (typeof PERSONAL_EVENT_TYPES)[number];

export interface PersonalRealtimeEvent {
  contract: "tavelo-personal-realtime/v1";
  eventId: string;
  type: PersonalEventType;
  conversationId: string;
  messageId?: string | null;
  occurredAtUtc: string;
}

export type PersonalEventListener = (event: PersonalRealtimeEvent | undefined) => void;

const CONTRACT = "tavelo-personal-realtime/v1";
const KEYS = new Set(["contract", "eventId", "type", "conversationId", "messageId", "occurredAtUtc"]);
const TYPES = new Set<string>(PERSONAL_EVENT_TYPES);
const ID = /^[A-Za-z0-9_-]{3,256}$/;

export const isRealtimeId = (value: unknown): value is string => typeof value === "string" && ID.test(value);

const needsMessageId = (type: string) => type.startsWith("personal.message.") || type === "personal.reaction.changed";

// The event of a headline body, or null for anything that breaks the grammar.
export function parsePersonalEvent(body: string): PersonalRealtimeEvent | null {
  if (body.length > 2_048) return null;
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return null;
  }
  if (!value || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (Object.keys(record).some((key) => !KEYS.has(key))) return null;
  const { contract, eventId, type, conversationId, messageId, occurredAtUtc } = record;
  if (contract !== CONTRACT || !isRealtimeId(eventId) || typeof type !== "string" || !TYPES.has(type)) return null;
  if (!isRealtimeId(conversationId)) return null;
  if (needsMessageId(type) ? !isRealtimeId(messageId) : messageId !== undefined && messageId !== null) return null;
  if (typeof occurredAtUtc !== "string" || Number.isNaN(Date.parse(occurredAtUtc))) return null;
  return record as unknown as PersonalRealtimeEvent;
}

const listeners = new Set<PersonalEventListener>();

// Adds a listener to the bus; returns its removal.
export function subscribePersonalEvents(listener: PersonalEventListener): () => void {
  // A function added twice is still called twice, each with its own removal.
  const entry: PersonalEventListener = (event) => listener(event);
  listeners.add(entry);
  return () => {
    listeners.delete(entry);
  };
}

// Calls every listener in the order they were added; an event or the reconcile signal.
export function dispatchPersonalEvent(event: PersonalRealtimeEvent | undefined): void {
  for (const listener of [...listeners]) listener(event);
}
