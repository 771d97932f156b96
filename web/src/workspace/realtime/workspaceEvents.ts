// Workspace realtime events: the grammar of a headline body and the in-page bus that hands
// accepted events to the screens of their workspace. Events are hints to re-read.

export type WorkspaceEventType = "message.created" | "typing.changed" | "presence.changed";

export interface WorkspaceRealtimeEvent {
  contract: "tavelo-realtime/v1";
  eventId: string;
  type: WorkspaceEventType;
  workspaceId: string;
  channelId?: string;
  messageId?: string;
  occurredAtUtc: string;
}

export const WORKSPACE_EVENT_CONTRACT = "tavelo-realtime/v1";
const ID_RULE = /^[A-Za-z0-9_-]{3,256}$/;
const ALLOWED_KEYS = new Set(["contract", "eventId", "type", "workspaceId", "channelId", "messageId", "occurredAtUtc"]);
// Which of the optional ids each type requires (true) or forbids (false).
const SHAPES: Record<WorkspaceEventType, { channelId: boolean; messageId: boolean }> = {
  "message.created": { channelId: true, messageId: true },
  "typing.changed": { channelId: true, messageId: false },
  "presence.changed": { channelId: false, messageId: false },
};

export const isWorkspaceId = (value: unknown): value is string => typeof value === "string" && ID_RULE.test(value);

const isDate = (value: unknown) => typeof value === "string" && !Number.isNaN(Date.parse(value));

// The event of a headline body for this workspace, or null for anything off the grammar.
export function parseWorkspaceEvent(body: string, workspaceId: string): WorkspaceRealtimeEvent | null {
  if (!isWorkspaceId(workspaceId)) return null;
  let value: unknown;
  try {
    value = JSON.parse(body);
  } catch {
    return null;
  }
  if (value === null || typeof value !== "object" || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (Object.keys(record).some((key) => !ALLOWED_KEYS.has(key))) return null;
  if (record.contract !== WORKSPACE_EVENT_CONTRACT || !isWorkspaceId(record.eventId)) return null;
  if (typeof record.type !== "string" || !Object.hasOwn(SHAPES, record.type)) return null;
  const shape = SHAPES[record.type as WorkspaceEventType];
  if (record.workspaceId !== workspaceId || !isDate(record.occurredAtUtc)) return null;
  for (const key of ["channelId", "messageId"] as const) {
    const present = Object.hasOwn(record, key);
    if (shape[key] ? !isWorkspaceId(record[key]) : present) return null;
  }
  return record as unknown as WorkspaceRealtimeEvent;
}

export type WorkspaceEventListener = (event: WorkspaceRealtimeEvent) => void;

const listeners = new Map<string, Set<WorkspaceEventListener>>();

export function subscribeWorkspaceEvents(workspaceId: string, listener: WorkspaceEventListener): () => void {
  let set = listeners.get(workspaceId);
  if (!set) listeners.set(workspaceId, (set = new Set()));
  // A wrapper per subscription, so the same function subscribed twice is removed once per call.
  const entry: WorkspaceEventListener = (event) => listener(event);
  set.add(entry);
  return () => {
    const current = listeners.get(workspaceId);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(workspaceId);
  };
}

// Calls the listeners of the event's workspace, in the order they subscribed.
export function dispatchWorkspaceEvent(event: WorkspaceRealtimeEvent) {
  const set = listeners.get(event.workspaceId);
  if (!set) return;
  for (const listener of [...set]) listener(event);
}

// After the workspace connection came back (or the window did), events may have been missed:
// the open channel, thread and conversation read their messages again.
const reconnectListeners = new Map<string, Set<() => void>>();

export function subscribeWorkspaceReconnects(workspaceId: string, listener: () => void): () => void {
  let set = reconnectListeners.get(workspaceId);
  if (!set) reconnectListeners.set(workspaceId, (set = new Set()));
  const entry = () => listener();
  set.add(entry);
  return () => {
    const current = reconnectListeners.get(workspaceId);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) reconnectListeners.delete(workspaceId);
  };
}

export function dispatchWorkspaceReconnect(workspaceId: string) {
  for (const listener of [...(reconnectListeners.get(workspaceId) ?? [])]) listener();
}

// For tests: whether a workspace still has listeners.
export const hasWorkspaceListeners = (workspaceId: string) => listeners.has(workspaceId);
