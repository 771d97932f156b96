// One poll pass of a workspace's notification inbox: read, decide per item, show, and record
// every walked item as handled. Each id is stored as soon as it is handled, so an item shown
// once is never shown again when a later one is refused; a refused one ends the pass unrecorded
// and is tried again in the next pass.
import type { InboxPage, NotificationPreference, WorkspaceNotificationItem } from "../notifications/notificationRecords";
import { isInQuietHours } from "../notifications/quietHours";
import { nativeNotificationFor, type NativeWorkspaceNotification } from "./nativeNotification";
import { isReadableConversationId, type NotificationRequest } from "./notificationReads";
import { loadNotifiedIds, NOTIFIED_LIMIT, storeNotifiedIds } from "./notifiedIds";
import { splitWorkspaceLink } from "./workspaceLink";

export const MAX_PAGES = 100;
export const NO_CHECKPOINT = "Notification history did not reach a checkpoint.";

export interface ConversationPreference {
  mode: string;
  mutedUntilUtc: string | null;
}

export interface PassEnvironment {
  workspaceId: string;
  membershipId: string;
  workspaceName?: string;
  languageTag: string;
  request: NotificationRequest;
  permission: () => Promise<string>;
  show: (notification: NativeWorkspaceNotification) => Promise<void>;
  onUnread: (count: number) => void;
  signal: AbortSignal;
  now?: () => Date;
}

// The poller's memory between passes: the handled ids, and whether a stored list exists.
export interface NotifiedState {
  ids: string[];
  initialised: boolean;
}

export function loadNotifiedState(workspaceId: string, membershipId: string): NotifiedState {
  const stored = loadNotifiedIds(workspaceId, membershipId);
  return { ids: stored ?? [], initialised: stored !== null };
}

const MESSAGE_KINDS = ["message", "mention"];

// The conversation an item belongs to, from its source channel or its message link.
export function notificationConversationId(item: Partial<WorkspaceNotificationItem> & { sourceChannelId?: string }, workspaceId: string): string | null {
  if (typeof item.sourceChannelId === "string" && item.sourceChannelId !== "") return item.sourceChannelId;
  if (!MESSAGE_KINDS.includes(item.kind ?? "")) return null;
  const parts = splitWorkspaceLink(item.deepLink ?? "");
  if (!parts) return null;
  try {
    const segments = parts.segments.map(decodeURIComponent);
    if (segments.length !== 3 || segments[0] !== workspaceId || !["channels", "conversations", "chats"].includes(segments[1])) return null;
    return segments[2] || null;
  } catch {
    return null;
  }
}

const isMutedUntil = (value: string | null | undefined, now: Date) => {
  if (value == null) return false;
  const until = Date.parse(value);
  return Number.isNaN(until) || until > now.getTime();
};

// Whether the conversation's mode lets an item of this kind through.
export function modeAllows(mode: string, kind: string, workspaceMentionsOnly: boolean): boolean {
  if (mode === "allMessages") return true;
  if (mode === "mentionsOnly") return kind !== "message";
  if (mode === "inherit") return !workspaceMentionsOnly || kind !== "message";
  return false;
}

const DENIED = /\b(403|404|forbidden|not found)\b/i;
const MUTED: ConversationPreference = { mode: "muted", mutedUntilUtc: null };

export async function runNotificationPass(env: PassEnvironment, state: NotifiedState): Promise<void> {
  const { workspaceId, membershipId, request, signal } = env;
  const now = env.now?.() ?? new Date();
  const base = `/api/workspaces/v1/${encodeURIComponent(workspaceId)}/notifications`;
  const [page, preference] = (await Promise.all([request("GET", `${base}?limit=50`), request("GET", `${base}/preference`)])) as [
    InboxPage,
    NotificationPreference,
  ];
  env.onUnread(typeof page.unreadCount === "number" ? page.unreadCount : 0);

  const notified = new Set(state.ids);
  const items: WorkspaceNotificationItem[] = [...(page.items ?? [])];
  if (state.initialised) {
    const cursors = new Set<string>();
    let cursor = page.nextCursor;
    let pages = 1;
    while (cursor && !items.some((item) => notified.has(item.notificationId))) {
      if (cursors.has(cursor) || pages >= MAX_PAGES) throw new Error(NO_CHECKPOINT);
      cursors.add(cursor);
      const next = (await request("GET", `${base}?limit=50&cursor=${encodeURIComponent(cursor)}`)) as InboxPage;
      pages += 1;
      items.push(...(next.items ?? []));
      cursor = next.nextCursor;
    }
  }

  const firstNotified = state.initialised ? items.findIndex((item) => notified.has(item.notificationId)) : -1;
  const fresh = firstNotified >= 0 ? items.slice(0, firstNotified) : items;

  // The permission is asked last, and only when there are new items: each read is a round trip
  // to the system's notification service, and a pass with nothing new shows nothing anyway.
  const possible =
    state.initialised &&
    fresh.length > 0 &&
    preference.desktopEnabled === true &&
    !isMutedUntil(preference.mutedUntilUtc, now) &&
    !isInQuietHours(preference.quietHours, now) &&
    (await env.permission()) === "granted";

  const conversations = new Map<string, ConversationPreference>();
  if (possible) {
    for (const item of fresh) {
      const id = notificationConversationId(item, workspaceId);
      if (item.readAtUtc || id === null || conversations.has(id)) continue;
      // No read can name such a conversation: asking would fail this pass and every later
      // one, so the item is kept back like one of a muted conversation and the rest go on.
      if (!isReadableConversationId(id)) {
        console.warn(`Workspace notification ${item.notificationId} names a conversation id that cannot be read; it is not shown.`);
        conversations.set(id, MUTED);
        continue;
      }
      try {
        conversations.set(id, (await request("GET", `${base}/conversations/${encodeURIComponent(id)}/preference`)) as ConversationPreference);
      } catch (failure) {
        if (!DENIED.test(failure instanceof Error ? failure.message : String(failure))) throw failure;
        conversations.set(id, MUTED);
      }
    }
  }

  const handled = (id: string) => {
    notified.add(id);
    state.ids = [...state.ids, id].slice(-NOTIFIED_LIMIT);
    state.initialised = true;
    storeNotifiedIds(workspaceId, membershipId, state.ids);
  };

  for (const item of [...fresh].reverse()) {
    if (signal.aborted) return;
    if (notified.has(item.notificationId)) continue;
    const conversationId = notificationConversationId(item, workspaceId);
    const conversation = conversationId === null ? undefined : conversations.get(conversationId);
    const created = new Date(Date.parse(item.createdAtUtc));
    const shown =
      possible &&
      !item.readAtUtc &&
      item.deliverySuppressed !== true &&
      modeAllows(conversation?.mode ?? "inherit", item.kind, preference.mentionsOnly === true) &&
      !isMutedUntil(conversation?.mutedUntilUtc, now) &&
      (conversationId !== null || !MESSAGE_KINDS.includes(item.kind)) &&
      !isInQuietHours(preference.quietHours, created) &&
      !isInQuietHours(preference.quietHours, now);
    const notification = shown ? nativeNotificationFor(item, env.languageTag, env.workspaceName) : null;
    // A refusal ends the pass before this item is recorded.
    if (notification) await env.show(notification);
    handled(item.notificationId);
  }
  state.initialised = true;
  storeNotifiedIds(workspaceId, membershipId, state.ids);
}
