// The channel side of the workspace store: the open channel with its newest messages (cache
// first, then the service), its refresh and posting policy, pins, read state, and the send
// queue through which every channel message is delivered.
import { isChannelAccessLoss, isSendConflict, isSessionLoss, workspaceErrorText } from "../workspaceFailures";
import { itemsOf, workspacePath } from "../workspaceCommands";
import type { ChannelPostingPolicy, WorkspaceChannel, WorkspaceMessage } from "../workspaceRecords";
import type { ChannelContext, WorkspaceState } from "../workspaceState";
import { mergeWorkspaceMessages, MESSAGE_WINDOW } from "./mergeWorkspaceMessages";
import {
  ATTACHMENT_LIMIT,
  LAST_ERROR_LIMIT,
  MESSAGE_TEXT_LIMIT,
  WorkspaceOfflineStore,
} from "./workspaceOfflineStore";
import type { OutboxEntry } from "./workspaceOfflineStore";

export const OFFLINE_NOTICE = "Offline – zwischengespeicherte Nachrichten werden angezeigt.";
export const OFFLINE_STORAGE_NOT_READY = "Workspace offline storage is not ready.";
export const CONTEXT_CHANGED = "Workspace context changed.";
export const QUEUE_UPDATE_FAILED = "Der gespeicherte Sendeauftrag konnte nicht aktualisiert werden.";
export const LEGACY_ENTRY = "409: Ältere gespeicherte Nachricht bitte prüfen und ausdrücklich erneut versuchen.";
export const SEND_FAILED = "Versand fehlgeschlagen.";
export const READ_STATE_EVENT = "tavelo:conversation-read-state";

const RETRY_MAX_MS = 60_000;

// 3, 6, 12, 24, 48, then 60 seconds after the failures before.
export function retryDelayMs(attemptsBefore: number): number {
  return Math.min(RETRY_MAX_MS, 3_000 * 2 ** Math.min(attemptsBefore, 5));
}

// The retry time is on the wall clock, as it outlives the program. One further ahead than the
// longest back-off was set before the clock went back: it is due, or a step back of an hour
// would hold the message up for an hour.
const waitingForRetry = (nextAttemptAt: number, now = Date.now()) => nextAttemptAt > now && nextAttemptAt - now <= RETRY_MAX_MS;

export interface ChannelHost {
  state(): WorkspaceState;
  update(patch: Partial<WorkspaceState>): void;
  channelContext(): ChannelContext;
  takeChannelContext(workspaceId: string | null, channelId: string | null): void;
  setChannelLoading(loading: boolean): void;
  request<T = unknown>(method: string, path: string, body?: unknown): Promise<T>;
}

const online = () => typeof navigator === "undefined" || navigator.onLine !== false;
const sameContext = (a: ChannelContext, b: ChannelContext) => a.version === b.version;

function failureText(failure: unknown): string {
  const text = failure instanceof Error ? failure.message : failure == null ? "" : String(failure);
  return (text === "" ? SEND_FAILED : text).slice(0, LAST_ERROR_LIMIT);
}

export class ChannelSide {
  private offline: WorkspaceOfflineStore | null = null;
  private refreshSeq = 0;
  private flushing = false;
  // The failure notice the channel's own reads put up; the next read that succeeds takes it
  // down, so a lost connection leaves no notice behind once it is back.
  private readNotice = "";

  constructor(private readonly host: ChannelHost) {}

  // A new store per signed-in user; queue and caches stay in storage for the next sign-in.
  setUser(user: string | null) {
    const store = user && user.trim() !== "" ? new WorkspaceOfflineStore(user) : null;
    this.offline = store;
    this.host.update({ outbox: [] });
    void store?.ready().then((queue) => {
      if (this.offline === store) this.publish(queue);
    });
  }

  private channelPath(workspaceId: string, channelId: string) {
    return `${workspacePath(workspaceId)}/channels/${encodeURIComponent(channelId)}`;
  }

  private openPath(): { path: string; context: ChannelContext } | null {
    const context = this.host.channelContext();
    if (!context.workspaceId || !context.channelId) return null;
    return { path: this.channelPath(context.workspaceId, context.channelId), context };
  }

  readonly openChannel = async (channel: WorkspaceChannel): Promise<void> => {
    const active = this.host.state().activeWorkspace;
    if (!active || channel.workspaceId !== active.workspaceId) return;
    const { workspaceId } = active;
    const { channelId } = channel;
    this.host.takeChannelContext(workspaceId, channelId);
    const context = this.host.channelContext();
    const current = () => sameContext(context, this.host.channelContext());
    this.host.setChannelLoading(true);
    const cached = this.offline?.loadMessages(workspaceId, channelId) ?? [];
    this.host.update({ activeChannel: channel, messages: cached, error: "" });
    try {
      const page = await this.host.request("GET", `${this.channelPath(workspaceId, channelId)}/messages?limit=${MESSAGE_WINDOW}`);
      if (!current()) return;
      // Merged with the list as it is now, not as it was read before the request: a message
      // delivered meanwhile stays.
      const messages = mergeWorkspaceMessages(this.host.state().messages, itemsOf<WorkspaceMessage>(page));
      this.offline?.saveMessages(workspaceId, channelId, messages);
      this.host.update({ messages });
      this.readSucceeded();
    } catch (failure) {
      if (current()) this.showReadFailure(cached.length > 0 ? OFFLINE_NOTICE : workspaceErrorText(failure));
    } finally {
      if (current()) this.host.setChannelLoading(false);
    }
  };

  // Reads the open channel's newest messages again and merges them in; a failure changes
  // nothing (the channel's own refresh reports the connection).
  readonly rereadMessages = async (): Promise<void> => {
    const open = this.openPath();
    if (!open) return;
    const { workspaceId, channelId } = open.context;
    try {
      const page = await this.host.request("GET", `${open.path}/messages?limit=${MESSAGE_WINDOW}`);
      if (!sameContext(open.context, this.host.channelContext())) return;
      const messages = mergeWorkspaceMessages(this.host.state().messages, itemsOf<WorkspaceMessage>(page));
      this.offline?.saveMessages(workspaceId!, channelId!, messages);
      this.host.update({ messages });
      this.readSucceeded();
    } catch {
      // Missed messages are read again at the next reconnect, event or opening.
    }
  };

  readonly refreshChannel = async (): Promise<void> => {
    const open = this.openPath();
    if (!open) return;
    const seq = ++this.refreshSeq;
    const applies = () => seq === this.refreshSeq && sameContext(open.context, this.host.channelContext());
    let channel: WorkspaceChannel;
    try {
      channel = await this.host.request<WorkspaceChannel>("GET", open.path);
    } catch (failure) {
      if (applies()) throw failure;
      return;
    }
    if (!applies()) return;
    this.putChannel(channel);
    this.readSucceeded();
  };

  private showReadFailure(text: string) {
    this.readNotice = text;
    this.host.update({ error: text });
  }

  private readSucceeded() {
    if (this.readNotice !== "" && this.host.state().error === this.readNotice) this.host.update({ error: "" });
    this.readNotice = "";
  }

  private putChannel(channel: WorkspaceChannel) {
    const state = this.host.state();
    this.host.update({
      channels: state.channels.map((item) => (item.channelId === channel.channelId ? channel : item)),
      ...(state.activeChannel?.channelId === channel.channelId ? { activeChannel: channel } : {}),
    });
  }

  // The periodic refresh's failure: shown, and after a refusal the open channel offers
  // nothing the user may no longer do.
  reportRefreshFailure(failure: unknown) {
    const open = this.host.state().activeChannel;
    const refused = open && isChannelAccessLoss(failure);
    this.readNotice = workspaceErrorText(failure);
    this.host.update({
      error: this.readNotice,
      ...(refused ? { activeChannel: { ...open, permissions: { canPost: false, canReply: false, canReact: false, canManage: false } } } : {}),
    });
  }

  readonly updateChannelPostingPolicy = async (
    channel: WorkspaceChannel,
    postingPolicy: ChannelPostingPolicy | null,
    clientRequestId: string,
  ): Promise<WorkspaceChannel> => {
    if (channel.workspaceId !== this.host.state().activeWorkspace?.workspaceId) throw new Error(CONTEXT_CHANGED);
    // An in-flight refresh must not overwrite the new policy.
    this.refreshSeq += 1;
    const context = this.host.channelContext();
    const updated = await this.host.request<WorkspaceChannel>(
      "PUT",
      `${this.channelPath(channel.workspaceId, channel.channelId)}/posting-policy`,
      { postingPolicy, expectedUpdatedAtUtc: channel.updatedAtUtc, clientRequestId },
    );
    if (sameContext(context, this.host.channelContext())) {
      this.refreshSeq += 1;
      this.putChannel(updated);
    }
    return updated;
  };

  readonly setMessagePin = async (message: WorkspaceMessage, pinned: boolean): Promise<void> => {
    const open = this.openPath();
    if (!open) return;
    const updated = await this.host.request<WorkspaceMessage>(
      pinned ? "PUT" : "DELETE",
      `${open.path}/messages/${encodeURIComponent(message.messageId)}/pin`,
      { clientRequestId: crypto.randomUUID() },
    );
    if (!sameContext(open.context, this.host.channelContext())) return;
    this.host.update({
      messages: this.host.state().messages.map((item) => (item.messageId === updated.messageId ? updated : item)),
    });
  };

  readonly markRead = async (message?: WorkspaceMessage | null): Promise<void> => {
    const open = this.openPath();
    if (!open) return;
    await this.host.request("PUT", `${open.path}/read-state`, {
      lastReadMessageId: message?.messageId ?? null,
      clientRequestId: crypto.randomUUID(),
    });
    const record = await this.host.request("GET", `${open.path}/read-state`);
    window.dispatchEvent(new CustomEvent(READ_STATE_EVENT, { detail: record }));
  };

  // --- send queue ---

  private publish(queue: OutboxEntry[]) {
    this.host.update({ outbox: queue });
  }

  // The offline store, when the bootstrap belongs to the same user.
  private readyStore(): WorkspaceOfflineStore | null {
    const state = this.host.state();
    const store = this.offline;
    if (!store || !state.activeWorkspace || state.bootstrap?.currentMembership?.userId !== store.userId) return null;
    return store;
  }

  readonly sendMessage = async (text: string, parentMessageId?: string | null, attachmentFileIds: string[] = []): Promise<void> => {
    const state = this.host.state();
    const store = this.readyStore();
    const channel = state.activeChannel;
    if (!store || !channel) throw new Error(OFFLINE_STORAGE_NOT_READY);
    const trimmed = text.trim();
    const attachments = [...new Set(attachmentFileIds)].slice(0, ATTACHMENT_LIMIT);
    if ((trimmed === "" && attachments.length === 0) || trimmed.length > MESSAGE_TEXT_LIMIT) return;
    const entry = {
      clientRequestId: crypto.randomUUID(),
      workspaceId: state.activeWorkspace!.workspaceId,
      channelId: channel.channelId,
      text: trimmed,
      parentMessageId: parentMessageId ?? null,
      senderMembershipId: state.bootstrap!.currentMembership.membershipId,
      attachmentFileIds: attachments,
      createdAtUtc: new Date().toISOString(),
    };
    // On disk before it shows as queued.
    const queue = await store.stage(entry);
    this.publish(queue);
    if (online()) void this.deliverRecording(store, queue[queue.length - 1], true);
  };

  // Delivers one entry; a failure is recorded on the entry. With `report`, a failure to
  // record is shown, since the user just sent the message. Resolves false when the session
  // is gone, so a walk over the queue stops there.
  private async deliverRecording(store: WorkspaceOfflineStore, entry: OutboxEntry, report: boolean): Promise<boolean> {
    try {
      await this.deliver(store, entry);
      return true;
    } catch (failure) {
      try {
        await this.recordFailure(store, entry, failure);
      } catch {
        if (report) this.host.update({ error: QUEUE_UPDATE_FAILED });
      }
      return !isSessionLoss(failure);
    }
  }

  private async deliver(store: WorkspaceOfflineStore, entry: OutboxEntry) {
    if (!entry.senderMembershipId) throw new Error(LEGACY_ENTRY);
    const message = await this.host.request<WorkspaceMessage>("POST", `${this.channelPath(entry.workspaceId, entry.channelId)}/messages`, {
      text: entry.text,
      parentMessageId: entry.parentMessageId,
      clientRequestId: entry.clientRequestId,
      attachmentFileIds: entry.attachmentFileIds,
      expectedMembershipId: entry.senderMembershipId,
    });
    this.publish(await store.remove(entry.clientRequestId));
    const context = this.host.channelContext();
    if (entry.parentMessageId === null && context.workspaceId === entry.workspaceId && context.channelId === entry.channelId && message) {
      const messages = mergeWorkspaceMessages(this.host.state().messages, [message]);
      store.saveMessages(entry.workspaceId, entry.channelId, messages);
      this.host.update({ messages });
    }
  }

  private async recordFailure(store: WorkspaceOfflineStore, entry: OutboxEntry, failure: unknown) {
    const lastError = failureText(failure);
    // The screens show a plain text for it; the transport's own words go to the log.
    console.warn("Tavelo channel message not delivered:", lastError);
    // A lost session says nothing about the message: it stays due, with no back-off, and goes
    // out at the first flush once the session is back.
    const waiting = isSessionLoss(failure);
    if (waiting) {
      // Each flush meets the same lost session again: storage is written only when it changes.
      const stored = store.readQueue().find((item) => item.clientRequestId === entry.clientRequestId);
      if (stored?.status === "queued" && stored.lastError === lastError && (stored.nextAttemptAt ?? 0) === 0) return;
    }
    const queue = await store.change(entry.clientRequestId, (stored) => ({
      ...stored,
      attempts: waiting ? stored.attempts : stored.attempts + 1,
      nextAttemptAt: waiting ? 0 : Date.now() + retryDelayMs(stored.attempts),
      status: isSendConflict(failure) ? "conflict" : "queued",
      lastError,
    }));
    this.publish(queue);
  }

  // One walk over the queue: entries of the active workspace that are due, in order.
  readonly flush = async (stopped: () => boolean = () => false): Promise<void> => {
    const store = this.offline;
    const active = this.host.state().activeWorkspace;
    if (this.flushing || !store || !active || !online()) return;
    this.flushing = true;
    try {
      await store.ready();
      for (const { clientRequestId } of store.readQueue()) {
        if (stopped() || !online()) return;
        // Read again: the entry may have been discarded, retried or sent meanwhile.
        const entry = store.readQueue().find((item) => item.clientRequestId === clientRequestId);
        if (!entry || entry.workspaceId !== this.host.state().activeWorkspace?.workspaceId) continue;
        if (entry.status === "conflict" || waitingForRetry(entry.nextAttemptAt ?? 0)) continue;
        if (!(await this.deliverRecording(store, entry, false))) return;
      }
    } finally {
      this.flushing = false;
    }
  };

  readonly retryMessage = async (clientRequestId: string): Promise<void> => {
    const store = this.readyStore();
    if (!store) throw new Error(OFFLINE_STORAGE_NOT_READY);
    const state = this.host.state();
    const workspaceId = state.activeWorkspace!.workspaceId;
    const entry = store.readQueue().find((item) => item.clientRequestId === clientRequestId);
    if (!entry || entry.workspaceId !== workspaceId || state.bootstrap!.workspace?.workspaceId !== workspaceId) return;
    const membershipId = state.bootstrap!.currentMembership.membershipId;
    const queue = await store.change(clientRequestId, (stored) => ({
      ...stored,
      status: "queued",
      nextAttemptAt: 0,
      lastError: "",
      senderMembershipId: stored.senderMembershipId || membershipId,
    }));
    this.publish(queue);
    const retried = queue.find((item) => item.clientRequestId === clientRequestId);
    if (retried && online() && this.host.state().activeWorkspace?.workspaceId === workspaceId) {
      await this.deliverRecording(store, retried, false);
    }
  };

  readonly discardMessage = async (clientRequestId: string): Promise<void> => {
    if (!this.offline) return;
    this.publish(await this.offline.remove(clientRequestId));
  };
}
