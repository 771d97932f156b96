import { useCallback, useEffect, useRef, useState } from "react";

import { keepUnchanged } from "../../shared/keepUnchanged";
import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import type { LocaleContextValue } from "../../shared/locale";
import { startPolling } from "../../shared/polling";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ListPage, MessageView } from "../../shared/personalApi/records";
import { MESSAGE_PAGE_SIZE, mergeMessages, olderPageAfter, reconcileMessages, sharedMediaOf } from "./conversationModel";

const POLL_MS = 4_000;
// A reconciling refresh re-reads every loaded page, so only every 15th poll does it.
const RECONCILE_EVERY = 15;
const MEDIA_PAGES = 5;
const MEDIA_TARGET = 12;
const LINK_PAGES = 20;

export const MESSAGES_FAILED = "Nachrichten konnten nicht geladen werden. Bitte erneut versuchen.";
export const OLDER_FAILED = "Ältere Nachrichten konnten nicht geladen werden. Bitte erneut versuchen.";

// The media error is kept as its German text and shown in the user's language.
export function mediaErrorText(error: string, t: LocaleContextValue["t"]): string {
  if (error === MESSAGES_FAILED) {
    return t(MESSAGES_FAILED, "Messages could not be loaded. Try again.", "No se pudieron cargar los mensajes. Inténtalo de nuevo.");
  }
  if (error === OLDER_FAILED) {
    return t(OLDER_FAILED, "Older messages could not be loaded. Try again.", "No se pudieron cargar los mensajes anteriores. Inténtalo de nuevo.");
  }
  return error;
}

// Paging of the open conversation; replaced as a whole when another one opens, so that late
// answers for the previous one are recognised by identity.
interface PagingRecord {
  nextPage: number;
  busy: boolean;
  reconcile: boolean;
  revision: number;
  latestPageIds: Set<string> | null;
}

function freshPaging(): PagingRecord {
  return { nextPage: 1, busy: false, reconcile: false, revision: 0, latestPageIds: null };
}

export type LinkSearch = "found" | "missing" | "stale";

export interface OpenConversationOptions {
  api: PersonalApiClient;
  userId: string;
  conversationId: string | null;
  displayName: string;
  setError: (text: string) => void;
  onMarkedRead: (conversationId: string) => void;
}

export interface OpenConversation {
  messages: MessageView[];
  updateMessages: (update: (current: MessageView[]) => MessageView[]) => void;
  hasMoreMessages: boolean;
  loadingOlder: boolean;
  mediaError: string;
  mediaReady: boolean;
  refresh: (reconcile?: boolean) => Promise<void>;
  loadOlder: (forMedia?: boolean) => Promise<void>;
  findMessage: (messageId: string) => Promise<LinkSearch>;
  refetchAfterPurchase: (messageId: string) => Promise<void>;
  isCurrent: (conversationId: string) => boolean;
}

function canNotify(): boolean {
  return (
    document.visibilityState === "hidden" &&
    typeof Notification !== "undefined" &&
    Notification.permission === "granted"
  );
}

// The message list of the open conversation with its paging, polling, read marks and notices.
export function useOpenConversation(options: OpenConversationOptions): OpenConversation {
  const { api, userId, conversationId, setError } = options;
  const { t } = useLocale();
  // Read when a notice is raised, so the language can change without restarting the polls.
  const newMessageText = useRef("");
  newMessageText.current = t("Du hast eine neue Nachricht erhalten.", "You received a new message.", "Has recibido un mensaje nuevo.");
  const onMarkedRead = useRef(options.onMarkedRead);
  onMarkedRead.current = options.onMarkedRead;
  const [messages, setMessages] = useState<MessageView[]>([]);
  const [hasMoreMessages, setHasMoreMessages] = useState(false);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [mediaError, setMediaError] = useState("");
  const [mediaReady, setMediaReady] = useState(false);

  const mounted = useRef(true);
  const messagesRef = useRef<MessageView[]>([]);
  const paging = useRef<PagingRecord>(freshPaging());
  const highestPage = useRef(1);
  const openId = useRef<string | null>(conversationId);
  const currentUser = useRef(userId);
  currentUser.current = userId;
  const displayName = useRef(options.displayName);
  displayName.current = options.displayName;

  const seenConversations = useRef(new Set<string>());
  const notified = useRef(new Set<string>());
  const readMarked = useRef(new Set<string>());

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const updateMessages = useCallback((update: (current: MessageView[]) => MessageView[]) => {
    messagesRef.current = update(messagesRef.current);
    setMessages(messagesRef.current);
  }, []);

  const stillCurrent = useCallback(
    (user: string, id: string, record: PagingRecord) =>
      mounted.current && currentUser.current === user && openId.current === id && paging.current === record,
    [],
  );

  const takeOlderPage = useCallback((page: ListPage<MessageView>, record: PagingRecord) => {
    updateMessages((current) => mergeMessages(current, page.items));
    if (page.page === 1) record.latestPageIds = new Set(page.items.map((message) => message.id));
    record.nextPage = olderPageAfter(page);
    highestPage.current = Math.max(highestPage.current, page.page);
    setHasMoreMessages(record.nextPage > 0);
    setMediaReady(true);
  }, [updateMessages]);

  const readAndNotify = useCallback(
    async (id: string, page: MessageView[]) => {
      const incoming = page.filter((message) => message.direction === "incoming");
      if (seenConversations.current.has(id)) {
        if (canNotify()) {
          for (const message of incoming) {
            if (notified.current.has(message.id)) continue;
            notified.current.add(message.id);
            try {
              new Notification(displayName.current || "Tavelo", { body: newMessageText.current });
            } catch {
              // A notice that cannot be shown must not cost the refresh.
            }
          }
        }
      } else {
        // What is already there when a conversation is first seen is not news.
        seenConversations.current.add(id);
        for (const message of incoming) notified.current.add(message.id);
      }
      if (document.visibilityState !== "visible") return;
      const unmarked = incoming.filter((message) => !readMarked.current.has(message.id));
      if (unmarked.length === 0) return;
      for (const message of unmarked) readMarked.current.add(message.id);
      await Promise.all(unmarked.map((message) => api.markMessageRead(message.id).catch(() => {})));
      if (mounted.current) onMarkedRead.current(id);
    },
    [api],
  );

  const refresh = useCallback(
    async (reconcile = false) => {
      const id = openId.current;
      if (!id) return;
      const user = currentUser.current;
      const record = paging.current;
      if (reconcile) record.reconcile = true;
      if (record.busy) return;
      record.revision += 1;
      const revision = record.revision;
      const reconciling = record.reconcile;
      const first = await api.listMessagePage(id, 1, MESSAGE_PAGE_SIZE);
      const fetched = [...first.items];
      let complete = !first.hasMore;
      if (reconciling && first.hasMore) {
        for (let page = 2; page <= highestPage.current; page += 1) {
          if (!stillCurrent(user, id, record)) return;
          const answer = await api.listMessagePage(id, page, MESSAGE_PAGE_SIZE);
          fetched.push(...answer.items);
          complete = !answer.hasMore;
          if (!answer.hasMore) break;
        }
      }
      if (!stillCurrent(user, id, record) || record.busy || record.revision !== revision) return;
      record.reconcile = false;
      // Only a full reload may drop messages: page 1 alone cannot tell deleted from older.
      // An unchanged page keeps the shown messages, so the view renders nothing new.
      updateMessages((current) =>
        keepUnchanged(
          current,
          reconciling ? reconcileMessages(current, fetched, complete) : mergeMessages(current, first.items),
        ),
      );
      const ids = first.items.map((message) => message.id);
      const previous = record.latestPageIds;
      const gap = first.hasMore && previous !== null && !ids.some((messageId) => previous.has(messageId));
      record.latestPageIds = new Set(ids);
      if (record.nextPage === 1 || gap) {
        setMediaError("");
        record.nextPage = olderPageAfter(first);
        highestPage.current = Math.max(highestPage.current, first.page);
        setHasMoreMessages(record.nextPage > 0);
      }
      setMediaReady(true);
      await readAndNotify(id, first.items);
    },
    [api, readAndNotify, stillCurrent, updateMessages],
  );

  useEffect(() => {
    openId.current = conversationId;
    paging.current = freshPaging();
    highestPage.current = 1;
    setHasMoreMessages(false);
    setLoadingOlder(false);
    setMediaError("");
    setMediaReady(false);
    updateMessages(() => []);
    if (!conversationId) return undefined;
    refresh().catch((failure: unknown) => {
      if (!mounted.current || openId.current !== conversationId) return;
      setError(errorText(failure));
      setMediaError(MESSAGES_FAILED);
    });
    return startPolling((run) => refresh(run % RECONCILE_EVERY === 0), POLL_MS, false);
  }, [conversationId, refresh, setError, updateMessages]);

  const loadOlder = useCallback(
    async (forMedia = false) => {
      const id = openId.current;
      const record = paging.current;
      if (record.busy || record.nextPage === 0 || !id) return;
      const user = currentUser.current;
      record.busy = true;
      setLoadingOlder(true);
      setMediaError("");
      const target = sharedMediaOf(messagesRef.current).length + MEDIA_TARGET;
      try {
        for (let read = 0; read < (forMedia ? MEDIA_PAGES : 1) && record.nextPage > 0; read += 1) {
          const page = await api.listMessagePage(id, record.nextPage, MESSAGE_PAGE_SIZE);
          if (!stillCurrent(user, id, record)) return;
          takeOlderPage(page, record);
          if (sharedMediaOf(messagesRef.current).length >= target) break;
        }
      } catch {
        if (stillCurrent(user, id, record)) setMediaError(OLDER_FAILED);
      } finally {
        record.busy = false;
        if (paging.current === record && mounted.current) setLoadingOlder(false);
      }
    },
    [api, stillCurrent, takeOlderPage],
  );

  // Reads older pages until the linked message is among them.
  const findMessage = useCallback(
    async (messageId: string): Promise<LinkSearch> => {
      const id = openId.current;
      const record = paging.current;
      if (!id || record.busy) return "stale";
      const user = currentUser.current;
      record.busy = true;
      setLoadingOlder(true);
      try {
        for (let read = 0; read < LINK_PAGES && record.nextPage > 0; read += 1) {
          const page = await api.listMessagePage(id, record.nextPage, MESSAGE_PAGE_SIZE);
          if (!stillCurrent(user, id, record)) return "stale";
          takeOlderPage(page, record);
          if (page.items.some((message) => message.id === messageId)) return "found";
        }
        return stillCurrent(user, id, record) ? "missing" : "stale";
      } catch (failure) {
        if (!stillCurrent(user, id, record)) return "stale";
        throw failure;
      } finally {
        record.busy = false;
        if (paging.current === record && mounted.current) setLoadingOlder(false);
      }
    },
    [api, stillCurrent, takeOlderPage],
  );

  // A bought item is unlocked on the server; read pages until its message came back.
  const refetchAfterPurchase = useCallback(
    async (messageId: string) => {
      const id = openId.current;
      if (!id) return;
      const user = currentUser.current;
      const record = paging.current;
      const last = highestPage.current + 1;
      for (let page = 1; page <= last; page += 1) {
        if (!stillCurrent(user, id, record)) return;
        const answer = await api.listMessagePage(id, page, MESSAGE_PAGE_SIZE);
        if (!stillCurrent(user, id, record)) return;
        updateMessages((current) => mergeMessages(current, answer.items));
        if (answer.items.some((message) => message.id === messageId) || !answer.hasMore) return;
      }
    },
    [api, stillCurrent, updateMessages],
  );

  const isCurrent = useCallback((id: string) => mounted.current && openId.current === id, []);

  return {
    messages,
    updateMessages,
    hasMoreMessages,
    loadingOlder,
    mediaError,
    mediaReady,
    refresh,
    loadOlder,
    findMessage,
    refetchAfterPurchase,
    isCurrent,
  };
}
