// The open conversation's messages and its draft: polled every 3 s and on the conversation's
// realtime hints, sent through the conversation outbox, and merged as soon as the outbox
// reports a delivery. A local-change counter keeps a slow refresh from undoing a just-sent or
// just-delivered message.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";

import { requestIdentityFor } from "../../shared/chat/requestIdentity";
import { keepUnchanged } from "../../shared/keepUnchanged";
import { startPolling } from "../../shared/polling";
import { OUTBOX_SENT_EVENT } from "../conversations/conversationOutbox";
import type { ConversationOutbox, OutboxBody, OutboxCommand, OutboxSentDetail, OutboxSnapshot } from "../conversations/conversationOutbox";
import type { WorkspaceRequest } from "../pagedRead";
import { itemsOf } from "../workspaceCommands";
import type { WorkspaceMessage } from "../workspaceRecords";
import type { ConversationDraft, DraftStore } from "./conversationDrafts";
import { mergeConversationMessages } from "./mergeConversationMessages";
import { subscribeWorkspaceReconnects } from "../realtime/workspaceEvents";

export const MESSAGES_POLL_MS = 3_000;
const PAGE = 100;

export type ConversationHints = (workspaceId: string, callback: (conversationId: string) => void) => () => void;

export interface ConversationMessages {
  messages: WorkspaceMessage[];
  draft: ConversationDraft;
  setDraft: (change: Partial<Pick<ConversationDraft, "text" | "reply" | "attachmentFileIds">>) => void;
  loading: boolean;
  loadingOlder: boolean;
  nextCursor: string | null;
  loadOlder: () => Promise<void>;
  sending: boolean;
  send: () => Promise<void>;
  pendingMessages: OutboxCommand[];
  retryPending: (clientRequestId: string) => Promise<void>;
  discardPending: (clientRequestId: string) => Promise<void>;
  error: unknown;
  refresh: () => Promise<void>;
  mutate: (message: WorkspaceMessage, action: "pin") => Promise<void>;
  scrollRequest: number;
}

const NO_OUTBOX: OutboxSnapshot = { items: [], error: null };
const noSubscription = () => () => {};
const cursorOf = (page: unknown) => {
  const next = (page as { nextCursor?: unknown } | null)?.nextCursor;
  return typeof next === "string" && next !== "" ? next : null;
};
const isMessage = (value: unknown): value is WorkspaceMessage =>
  typeof (value as { messageId?: unknown } | null)?.messageId === "string";
const sameIds = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((id, i) => id === b[i]);

export function useConversationMessages(
  path: string | null,
  workspaceId: string,
  conversationId: string,
  request: WorkspaceRequest,
  drafts: DraftStore,
  outbox: ConversationOutbox | null,
  maySend: boolean,
  subscribe: ConversationHints,
): ConversationMessages {
  const [messages, setMessages] = useState<WorkspaceMessage[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<unknown>(null);
  const [scrollRequest, setScrollRequest] = useState(0);
  const localChange = useRef(0);
  const refreshing = useRef(false);
  const loaded = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const draft = useSyncExternalStore(drafts.subscribe, () => drafts.get(conversationId));
  const snapshot = useSyncExternalStore(outbox?.subscribe ?? noSubscription, outbox?.getSnapshot ?? (() => NO_OUTBOX));
  const pendingMessages = snapshot.items.filter((command) => command.conversationId === conversationId);

  // An unchanged page keeps the shown list, so the view renders nothing new.
  const merge = useCallback(
    (incoming: WorkspaceMessage[]) => setMessages((list) => keepUnchanged(list, mergeConversationMessages(list, incoming))),
    [],
  );

  const refresh = useCallback(async () => {
    if (!path || refreshing.current) return;
    refreshing.current = true;
    const mark = localChange.current;
    try {
      const page = await request("GET", `${path}/messages?limit=${PAGE}`);
      if (!mounted.current || localChange.current !== mark) return;
      merge(itemsOf<WorkspaceMessage>(page));
      setLoadError(null);
      if (!loaded.current) {
        loaded.current = true;
        setNextCursor(cursorOf(page));
        setScrollRequest((n) => n + 1);
      }
    } catch (failure) {
      if (mounted.current) setLoadError(failure);
    } finally {
      refreshing.current = false;
      if (mounted.current) setLoading(false);
    }
  }, [path, request, merge]);

  const subscribeRef = useRef(subscribe);
  subscribeRef.current = subscribe;
  useEffect(() => {
    if (!path) return undefined;
    const stop = startPolling(refresh, MESSAGES_POLL_MS);
    const unsubscribe = subscribeRef.current(workspaceId, (id) => {
      if (id === conversationId) void refresh();
    });
    // Messages written while the realtime connection was down are read at once when it is back.
    const unsubscribeReconnects = subscribeWorkspaceReconnects(workspaceId, () => void refresh());
    return () => {
      stop();
      unsubscribe();
      unsubscribeReconnects();
    };
  }, [path, refresh, workspaceId, conversationId]);

  useEffect(() => {
    void outbox?.refresh().catch(() => {});
  }, [outbox]);

  useEffect(() => {
    if (!outbox) return undefined;
    const onSent = (event: Event) => {
      const detail = (event as CustomEvent<OutboxSentDetail>).detail;
      if (detail?.scope !== outbox.scope || detail.conversationId !== conversationId || !isMessage(detail.message)) return;
      localChange.current += 1;
      merge([detail.message]);
      setScrollRequest((n) => n + 1);
    };
    window.addEventListener(OUTBOX_SENT_EVENT, onSent);
    return () => window.removeEventListener(OUTBOX_SENT_EVENT, onSent);
  }, [outbox, conversationId, merge]);

  const loadOlder = useCallback(async () => {
    if (!path || !nextCursor || loadingOlder) return;
    setLoadingOlder(true);
    try {
      const page = await request("GET", `${path}/messages?limit=${PAGE}&cursor=${encodeURIComponent(nextCursor)}`);
      if (!mounted.current) return;
      merge(itemsOf<WorkspaceMessage>(page));
      const next = cursorOf(page);
      setNextCursor(next === nextCursor ? null : next);
    } catch (failure) {
      if (mounted.current) setLoadError(failure);
    } finally {
      if (mounted.current) setLoadingOlder(false);
    }
  }, [path, nextCursor, loadingOlder, request, merge]);

  const update = useCallback((change: (d: ConversationDraft) => ConversationDraft) => drafts.update(conversationId, change), [drafts, conversationId]);
  const setDraft = useCallback<ConversationMessages["setDraft"]>((change) => update((d) => ({ ...d, ...change })), [update]);

  const send = useCallback(async () => {
    const current = drafts.get(conversationId);
    const text = current.text.trim();
    if (!path || current.sending || !maySend || (text === "" && current.attachmentFileIds.length === 0)) return;
    localChange.current += 1;
    const body: OutboxBody = { text, parentMessageId: current.reply?.messageId ?? null, attachmentFileIds: [...current.attachmentFileIds] };
    const kept = current.pendingSend ? { body: JSON.stringify(current.pendingSend.body), requestId: current.pendingSend.requestId } : null;
    const { requestId } = requestIdentityFor(JSON.stringify(body), kept);
    const sent = { text: current.text, reply: current.reply, attachmentFileIds: current.attachmentFileIds };
    update((d) => ({ ...d, sending: true, sendError: null, pendingSend: { body, requestId } }));
    // What was typed meanwhile stays; only an unchanged draft is emptied.
    const settle = (d: ConversationDraft): ConversationDraft =>
      d.text === sent.text && d.reply === sent.reply && sameIds(d.attachmentFileIds, sent.attachmentFileIds)
        ? { ...d, text: "", reply: null, attachmentFileIds: [], pendingSend: null }
        : { ...d, pendingSend: null };
    try {
      if (outbox) {
        await outbox.stage(conversationId, body, requestId);
        update(settle);
      } else {
        const message = await request("POST", `${path}/messages`, { ...body, clientRequestId: requestId });
        update(settle);
        if (mounted.current && isMessage(message)) merge([message]);
      }
    } catch (failure) {
      update((d) => ({ ...d, sendError: failure }));
    } finally {
      update((d) => ({ ...d, sending: false }));
    }
  }, [path, drafts, conversationId, maySend, outbox, request, update, merge]);

  const mutate = useCallback(
    async (message: WorkspaceMessage, action: "pin") => {
      if (!path || action !== "pin" || message.isDeleted || !maySend) return;
      try {
        const pinned = await request("PUT", `${path}/messages/${encodeURIComponent(message.messageId)}/pin`, { clientRequestId: crypto.randomUUID() });
        localChange.current += 1;
        if (mounted.current && isMessage(pinned)) merge([pinned]);
      } catch (failure) {
        update((d) => ({ ...d, sendError: failure }));
      }
    },
    [path, maySend, request, merge, update],
  );

  const onOutbox = useCallback(
    async (change: ((id: string) => Promise<void>) | undefined, clientRequestId: string) => {
      if (!change) return;
      try {
        await change(clientRequestId);
      } catch (failure) {
        update((d) => ({ ...d, sendError: failure }));
      }
    },
    [update],
  );
  const retryPending = useCallback((id: string) => onOutbox(outbox ? (c) => outbox.retry(c) : undefined, id), [outbox, onOutbox]);
  const discardPending = useCallback((id: string) => onOutbox(outbox ? (c) => outbox.remove(c) : undefined, id), [outbox, onOutbox]);

  return {
    messages,
    draft,
    setDraft,
    loading,
    loadingOlder,
    nextCursor,
    loadOlder,
    sending: draft.sending,
    send,
    pendingMessages,
    retryPending,
    discardPending,
    error: draft.sendError ?? snapshot.error ?? loadError,
    refresh,
    mutate,
    scrollRequest,
  };
}
