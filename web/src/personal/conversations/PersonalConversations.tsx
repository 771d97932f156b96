import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import type { ScopedRun } from "../../shared/async/taskScope";
import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { errorText, invokeCommand } from "../../shared/bridge";
import { WindowedRows, useWindowedChat } from "../../shared/chat/WindowedRows";
import { SurfaceGrid } from "../../shared/layout/SurfaceGrid";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { text } from "../../shared/personalApi/fields";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary, JsonObject, MediaItem, MessageView } from "../../shared/personalApi/records";
import type { NavigationProps } from "../../shared/navigation/navigation";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { Avatar } from "../../shared/ui/Avatar";
import { IconButton } from "../../shared/ui/IconButton";
import { focusIsLost } from "../../shared/ui/focusReturn";
import { usePanelState } from "../../shared/ui/usePanelState";
import { CallOverlay } from "../calls/CallOverlay";
import { callModeOf } from "../calls/callRecords";
import type { CallMode } from "../calls/callRecords";
import { isCallScreenOpen } from "../calls/openCallScreens";
import { ConversationInspector, SharedMediaDialog } from "./ConversationInspector";
import type { ConversationAction } from "./ConversationInspector";
import { ConversationRail } from "./ConversationRail";
import { conversationFromOffer, isEndedCallState, matchesMessage, resolveCallOffer, sharedMediaOf } from "./conversationModel";
import { MessageRow } from "./MessageRow";
import type { MessageActions } from "./MessageRow";
import { useConversationList } from "./useConversationList";
import { useOpenConversation } from "./useOpenConversation";
import { useRealtimeRefresh } from "./useRealtimeRefresh";
import { useArrivalAnnouncer } from "./useArrivalAnnouncer";
import { usePersonalRealtime } from "../realtime/usePersonalRealtime";
import { useConversationActivity } from "../realtime/useConversationActivity";
import { PersonalComposer } from "../composer/PersonalComposer";
import { outboxMessageView, usePersonalOutbox } from "../composer/personalOutbox";
import type { PersonalOutboxEntry } from "../composer/personalOutbox";
import { usePersonalComposer } from "../composer/usePersonalComposer";
import { mergeMessages } from "./conversationModel";
import { ChatIcon } from "./icons";
import { NewConversationDialog } from "../directory/NewConversationDialog";

const NO_PROFILE = "Für diesen Kontakt ist kein Nachrichtenprofil verfügbar.";
const LINKED_CONVERSATION_GONE = "Die verknüpfte Unterhaltung ist nicht mehr verfügbar.";
const LINKED_MESSAGE_GONE = "Die verknüpfte Nachricht ist nicht mehr verfügbar.";
const CALL_ENDED = "Dieser Anruf ist nicht mehr aktiv.";

function messageElement(container: HTMLElement | null, messageId: string): HTMLElement | null {
  if (!container) return null;
  const rows = Array.from(container.querySelectorAll<HTMLElement>("[data-message-id]"));
  return rows.find((row) => row.getAttribute("data-message-id") === messageId) ?? null;
}

const purchaseName = (message: MessageView, media: MediaItem) => `buy:${JSON.stringify([message.id, media.id])}`;
const messageKey = (message: MessageView) => message.id;

function revealRow(row: HTMLElement) {
  row.scrollIntoView?.({ behavior: "smooth", block: "center" });
  row.focus({ preventScroll: true });
}

// The personal messenger: conversations, the open conversation's messages and its details.
export function PersonalConversations({ navigationRequest, onNavigationHandled }: NavigationProps) {
  const { t, languageTag } = useLocale();
  const api = usePersonalApi();
  const { session, delegations, native } = useDesktopAuth();
  const userId = session?.userId ?? "";
  const pseudo = session?.pseudo;

  const [error, setError] = useState("");
  const shownError = readableFailure(error, t);
  // A notice belongs to the conversation it was given for: another one never shows it.
  // After a deletion the notice takes the focus that went with the deleted conversation.
  const [noticeFor, setNoticeFor] = useState<{ conversationId: string | null; text: string; focus?: boolean }>({
    conversationId: null,
    text: "",
  });
  const noticeElement = useRef<HTMLParagraphElement>(null);
  useEffect(() => {
    if (noticeFor.focus && focusIsLost()) noticeElement.current?.focus({ preventScroll: true });
  }, [noticeFor]);
  const [railSearch, setRailSearch] = useState("");
  const [searchOpen, setSearchOpen] = useState(false);
  const [query, setQuery] = useState("");
  const [inspectorOpen, setInspectorOpen] = usePanelState();
  const [mediaDialog, setMediaDialog] = useState<{ key: string | null } | null>(null);
  // The new-conversation dialog, with the QR value a link opened it on.
  const [newConversation, setNewConversation] = useState<{ qrValue: string } | null>(null);
  const mediaOpener = useRef<HTMLElement | null>(null);
  const openMediaDialog = (key: string | null, opener: HTMLElement) => {
    mediaOpener.current = opener;
    setMediaDialog({ key });
  };
  const closeMediaDialog = () => {
    setMediaDialog(null);
    mediaOpener.current?.focus({ preventScroll: true });
  };

  const list = useConversationList(api, userId, setError);
  const { conversations, selectedId, setConversations } = list;
  // Notes are neither stored nor sent: they last while this conversation stays open.
  const [notes, setNotes] = useState("");
  useEffect(() => {
    setMediaDialog(null);
    setNotes("");
  }, [selectedId]);
  const selected = conversations.find((conversation) => conversation.id === selectedId) ?? null;
  const notice = noticeFor.conversationId === selectedId ? noticeFor.text : "";
  const setNotice = useCallback((text: string) => setNoticeFor({ conversationId: selectedId, text }), [selectedId]);

  const onMarkedRead = useCallback(
    (id: string) => setConversations((current) => current.map((c) => (c.id === id ? { ...c, unread: 0 } : c))),
    [setConversations],
  );
  const open = useOpenConversation({
    api,
    userId,
    conversationId: selectedId,
    displayName: selected?.displayName ?? "",
    setError,
    onMarkedRead,
  });
  const { messages: serverMessages, updateMessages } = open;

  usePersonalRealtime(native && userId !== "", userId);
  useRealtimeRefresh(selectedId, list.reload, open.refresh);
  useArrivalAnnouncer(selectedId, open.mediaReady, serverMessages);

  const [outbox, outboxStore] = usePersonalOutbox(userId);
  // A sent message joins the list only while its own conversation is open.
  const { isCurrent: isOpenConversation } = open;
  const onSent = useCallback(
    (conversationId: string, message: MessageView) => {
      if (isOpenConversation(conversationId)) updateMessages((current) => mergeMessages(current, [message]));
    },
    [isOpenConversation, updateMessages],
  );
  const composer = usePersonalComposer({ api, userId, conversation: selected, outbox: outboxStore, onSent, setError });
  const peerTyping = useConversationActivity(native && userId !== "", selectedId ?? "", composer.draft);
  // Entries the list already holds under their client message id reached the service (a send
  // on its way when the program quit): they are neither shown nor kept as failed.
  const delivered = useMemo(
    () => new Set(serverMessages.flatMap((message) => (message.clientMessageId ? [message.clientMessageId] : []))),
    [serverMessages],
  );
  const messages = useMemo(
    () =>
      mergeMessages(
        serverMessages,
        outbox
          .filter((entry) => entry.conversationId === selectedId && !delivered.has(entry.clientMessageId))
          .map(outboxMessageView),
      ),
    [serverMessages, outbox, selectedId, delivered],
  );
  useEffect(() => {
    const arrived = (entry: PersonalOutboxEntry) => entry.status === "failed" && delivered.has(entry.clientMessageId);
    if (outbox.some(arrived)) void outboxStore.update((current) => current.filter((entry) => !arrived(entry)));
  }, [outbox, outboxStore, delivered]);

  // Only the rows near the view are drawn: a long history costs what its visible part costs.
  const messageList = useWindowedChat(selectedId);
  const { scrollRef, onScroll, keepInView, reveal } = messageList;
  const listElement = useRef<HTMLElement | null>(null);
  const attachList = useCallback(
    (element: HTMLElement | null) => {
      listElement.current = element;
      scrollRef(element);
    },
    [scrollRef],
  );

  const shown = useMemo(
    () => messages.filter((message) => matchesMessage(message, query, languageTag)),
    [messages, query, languageTag],
  );
  const sharedMedia = useMemo(() => sharedMediaOf(messages), [messages]);

  // Navigation requests: each is taken up once, by id.
  const conversationLookups = useRef(new Set<string>());
  const conversationsTaken = useRef(new Set<string>());
  const messageSearches = useRef(new Set<string>());
  const messagesTaken = useRef(new Set<string>());
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const { setFilter, setSelectedId, selectPinned } = list;
  useEffect(() => {
    const request = navigationRequest;
    if (!request || request.offerId || !request.conversationId) return;
    if (conversationsTaken.current.has(request.id)) return;
    const target = request.conversationId;
    if (!conversations.some((conversation) => conversation.id === target)) {
      if (list.loading || conversationLookups.current.has(request.id)) return;
      conversationLookups.current.add(request.id);
      api.listConversations().then(
        (all) => {
          if (!mounted.current) return;
          if (all.some((conversation) => conversation.id === target)) {
            setConversations(() => all);
            setFilter("all");
          } else {
            conversationsTaken.current.add(request.id);
            setError(LINKED_CONVERSATION_GONE);
            onNavigationHandled(request.id);
          }
        },
        (failure: unknown) => {
          if (!mounted.current) return;
          conversationsTaken.current.add(request.id);
          setError(errorText(failure));
          onNavigationHandled(request.id);
        },
      );
      return;
    }
    conversationsTaken.current.add(request.id);
    setFilter("all");
    selectPinned(target);
    if (!request.messageId) onNavigationHandled(request.id);
  }, [navigationRequest, conversations, list.loading, api, setConversations, setFilter, selectPinned, onNavigationHandled]);

  const [call, setCall] = useState<{
    conversation: ConversationSummary;
    mode: CallMode;
    offer?: JsonObject;
    producerId?: string;
  } | null>(null);
  const openCall = (conversation: ConversationSummary, mode: CallMode) => {
    const delegated =
      conversation.counterpartType?.toLowerCase() === "user"
        ? delegations.find(
            (delegation) => delegation.producerId === conversation.producerId && delegation.permissions.canStartCalls,
          )?.producerId
        : undefined;
    setCall({ conversation, mode, producerId: delegated });
  };

  const offersTaken = useRef(new Set<string>());
  const conversationsNow = useRef(conversations);
  conversationsNow.current = conversations;
  useEffect(() => {
    const request = navigationRequest;
    if (!request || offersTaken.current.has(request.id)) return;
    if (request.offerId) {
      offersTaken.current.add(request.id);
      const offerId = request.offerId;
      void (async () => {
        try {
          const resolved = await resolveCallOffer((id, producer) => api.getCallOffer(id, producer), offerId, delegations);
          const { offer } = resolved;
          if (!mounted.current) return;
          if (isEndedCallState(offer.state)) {
            setError(CALL_ENDED);
            return;
          }
          const { offer: found, producerId } = resolved;
          // The prompt's "Annehmen" may have opened this offer's call screen meanwhile.
          if (isCallScreenOpen(text(found.offerId) || offerId)) return;
          const metadata = (found.metadata ?? {}) as Record<string, unknown>;
          const conversationId = typeof metadata.conversationId === "string" ? metadata.conversationId : "";
          const listed = conversationsNow.current.find((conversation) => conversation.id === conversationId);
          if (listed) setSelectedId(conversationId);
          const conversation = listed ?? conversationFromOffer(found, userId);
          setCall({ conversation, mode: callModeOf(found.mode), offer: found, producerId });
          setError("");
        } catch (failure) {
          if (mounted.current) setError(errorText(failure));
        } finally {
          onNavigationHandled(request.id);
        }
      })();
    } else if (request.directoryQrToken) {
      offersTaken.current.add(request.id);
      setNewConversation({ qrValue: request.directoryQrToken });
      onNavigationHandled(request.id);
    }
  }, [navigationRequest, api, delegations, userId, setSelectedId, onNavigationHandled]);

  const { findMessage, mediaReady, loadingOlder } = open;
  useEffect(() => {
    const request = navigationRequest;
    if (!request || request.offerId || !request.conversationId || !request.messageId) return;
    const messageId = request.messageId;
    if (!conversationsTaken.current.has(request.id) || messagesTaken.current.has(request.id)) return;
    if (selectedId !== request.conversationId) return;
    if (messages.some((message) => message.id === messageId)) {
      if (query) {
        setQuery("");
        return;
      }
      messagesTaken.current.add(request.id);
      requestAnimationFrame(() => reveal(messageId, revealRow));
      onNavigationHandled(request.id);
      return;
    }
    if (!mediaReady || loadingOlder || messageSearches.current.has(request.id)) return;
    messageSearches.current.add(request.id);
    const conversationId = selectedId;
    const finish = (text: string) => {
      messagesTaken.current.add(request.id);
      setError(text);
      onNavigationHandled(request.id);
    };
    findMessage(messageId).then(
      (outcome) => {
        if (outcome === "missing") finish(LINKED_MESSAGE_GONE);
        // A found message is revealed by the next pass, once it is rendered.
      },
      (failure: unknown) => {
        if (open.isCurrent(conversationId)) finish(errorText(failure));
      },
    );
  }, [navigationRequest, selectedId, messages, query, mediaReady, loadingOlder, findMessage, open, onNavigationHandled, reveal]);

  // Purchases and conversation actions of the open conversation, each single-flight.
  const flights = useSingleFlight(selectedId);
  // "Antworten" hands focus to the composer once its reply line is drawn.
  const view = useRef<HTMLDivElement | null>(null);
  const [replyFocus, setReplyFocus] = useState(0);
  useEffect(() => {
    if (replyFocus > 0) view.current?.querySelector<HTMLElement>(".composer-stack textarea")?.focus();
  }, [replyFocus]);
  const searchButton = useRef<HTMLButtonElement | null>(null);
  const closeSearch = () => {
    setSearchOpen(false);
    setQuery("");
    searchButton.current?.focus();
  };
  const actions: MessageActions = {
    onReply: (message) => {
      composer.setReplyTarget(message);
      setReplyFocus((n) => n + 1);
    },
    onRetry: (message) => {
      const entry = outbox.find((e) => e.clientMessageId === message.clientMessageId);
      if (entry) composer.retry(entry, selected?.producerId);
    },
    onDiscard: (message) => composer.discard(message.clientMessageId ?? ""),
    onReact: (message, emoji) => {
      const remove = message.reactions.includes(emoji);
      api.setMessageReaction(message.id, emoji, remove).then(
        (reactions) => updateMessages((current) => current.map((m) => (m.id === message.id ? { ...m, reactions } : m))),
        (failure: unknown) => setError(errorText(failure)),
      );
    },
    onEdit: (message) => {
      const answer = window.prompt("Nachricht bearbeiten", message.body);
      const text = answer?.trim() ?? "";
      if (!text || text === message.body) return;
      api.editMessage(message.id, text).then(
        () => updateMessages((current) => current.map((m) => (m.id === message.id ? { ...m, body: text, isEdited: true } : m))),
        (failure: unknown) => setError(errorText(failure)),
      );
    },
    onDelete: (message, forEveryone) => {
      const question = forEveryone
        ? t("Nachricht für alle löschen?", "Delete message for everyone?", "¿Eliminar el mensaje para todos?")
        : t("Nachricht für dich löschen?", "Delete message for you?", "¿Eliminar el mensaje para ti?");
      if (!window.confirm(question)) return;
      api.deleteMessage(message.id, forEveryone).then(
        () => updateMessages((current) => current.filter((m) => m.id !== message.id)),
        (failure: unknown) => setError(errorText(failure)),
      );
    },
    // One purchase per item at a time: a second click must not buy again or open a second payment page.
    onBuy: (message: MessageView, media: MediaItem) => {
      const conversationId = message.conversationId || selectedId || "";
      // The unlocked media are larger than the locked preview: the bought message stays where it is.
      keepInView(messageElement(listElement.current, message.id));
      void flights.run(purchaseName(message, media), async (run) => {
        setError("");
        setNotice("");
        try {
          const answer = await api.buyMessageMedia(message.id, media.id);
          if (!run.isCurrent() || !open.isCurrent(conversationId)) return;
          if (typeof answer.message === "string") setNotice(answer.message);
          if (typeof answer.redirectUrl === "string" && answer.redirectUrl) {
            await invokeCommand("tavelo_open_external_url", { url: answer.redirectUrl });
          }
          await open.refetchAfterPurchase(message.id);
        } catch (failure) {
          if (run.isCurrent() && open.isCurrent(conversationId)) setError(errorText(failure));
        }
      });
    },
    isBuying: (message, media) => flights.isBusy(purchaseName(message, media)),
    onShowReply: (messageId) => reveal(messageId, revealRow),
    onOpenMedia: (message, media, opener) => openMediaDialog(JSON.stringify([message.id, media.id]), opener),
  };

  const runAction = (action: ConversationAction) => flights.run("conversation-action", (run) => conversationAction(action, run));
  // The action's answer is shown only while its conversation is open; the list reloads either way.
  const conversationAction = async (action: ConversationAction, run: ScopedRun) => {
    if (!selected) return;
    if ((action === "mute" || action === "block") && !selected.producerId) {
      setError(NO_PROFILE);
      return;
    }
    try {
      let done: string;
      // The conversation the notice is for: after a deletion, the one that opens instead.
      let shownIn: string | null = selected.id;
      if (action === "archive") {
        await api.setConversationArchived(selected.id, !selected.archived);
        done = selected.archived ? "Unterhaltung wiederhergestellt." : "Unterhaltung archiviert.";
      } else if (action === "mute") {
        await api.setProducerMuted(selected.producerId!, !selected.muted);
        done = selected.muted ? "Benachrichtigungen aktiviert." : "Unterhaltung stummgeschaltet.";
      } else if (action === "block") {
        await api.setProducerBlocked(selected.producerId!, !selected.blocked);
        done = selected.blocked ? "Kontakt entsperrt." : "Kontakt blockiert.";
      } else if (action === "report") {
        const answer = window.prompt(
          t(
            "Was möchtest du zu dieser Unterhaltung melden?",
            "What would you like to report about this conversation?",
            "¿Qué quieres denunciar de esta conversación?",
          ),
        );
        if (answer === null) return;
        await api.reportConversation({
          conversationId: selected.id,
          producerId: selected.producerId ?? "",
          category: "other",
          details: answer.trim(),
        });
        done = "Meldung wurde sicher übermittelt.";
      } else {
        const question = t(
          `Unterhaltung mit ${selected.displayName} dauerhaft löschen?`,
          `Permanently delete the conversation with ${selected.displayName}?`,
          `¿Eliminar definitivamente la conversación con ${selected.displayName}?`,
        );
        if (!window.confirm(question)) return;
        await api.deleteConversation(selected.id);
        void outboxStore.update((current) => current.filter((entry) => entry.conversationId !== selected.id));
        shownIn = list.forget(selected.id);
        done = "Unterhaltung gelöscht.";
      }
      if (run.isCurrent()) setNoticeFor({ conversationId: shownIn, text: done, focus: action === "delete" });
      await list.reload();
    } catch (failure) {
      if (run.isCurrent()) setError(errorText(failure));
    }
  };

  const rail = (
    <ConversationRail
      list={list}
      search={railSearch}
      onSearchChange={setRailSearch}
      onNewConversation={() => setNewConversation({ qrValue: "" })}
    />
  );

  // A started or accepted conversation goes first (a listed one keeps its record) and opens.
  const onConversationStarted = (started: ConversationSummary) => {
    setConversations((current) => {
      const listedRecord = current.find((c) => c.id === started.id);
      return [listedRecord ?? started, ...current.filter((c) => c.id !== started.id)];
    });
    selectPinned(started.id);
  };

  const main = selected ? (
    <div className="conversation-view" ref={view}>
      <header className="conversation-view__header">
        <Avatar name={selected.displayName} src={selected.avatarUrl || undefined} presence={selected.presence} />
        <div className="conversation-view__title">
          <h1>{selected.displayName}</h1>
          <span className="muted">
            {selected.presence === "online" ? "Online" : t("Zuletzt kürzlich aktiv", "Recently active", "Activo recientemente")}
          </span>
        </div>
        <IconButton
          ref={searchButton}
          label={t("Nachrichten durchsuchen", "Search messages", "Buscar mensajes")}
          aria-pressed={searchOpen}
          onClick={() => {
            setSearchOpen((isOpen) => !isOpen);
            setQuery("");
          }}
        >
          <ChatIcon name="search" />
        </IconButton>
        <IconButton
          label={t("Anrufen", "Call", "Llamar")}
          disabled={selected.supportsAudioCalls !== true}
          onClick={() => openCall(selected, "audio")}
        >
          <ChatIcon name="phone" />
        </IconButton>
        <IconButton
          label={t("Videoanruf", "Video call", "Videollamada")}
          disabled={selected.supportsVideoCalls !== true}
          onClick={() => openCall(selected, "audio-video")}
        >
          <ChatIcon name="video" />
        </IconButton>
        <IconButton
          label={
            inspectorOpen
              ? t("Informationen ausblenden", "Hide information", "Ocultar información")
              : t("Informationen einblenden", "Show information", "Mostrar información")
          }
          aria-pressed={inspectorOpen}
          onClick={() => setInspectorOpen((isOpen) => !isOpen)}
        >
          <ChatIcon name="info" />
        </IconButton>
      </header>
      {searchOpen ? (
        <input
          className="conversation-view__search"
          type="search"
          aria-label={t("In dieser Unterhaltung suchen", "Search this conversation", "Buscar en esta conversación")}
          autoFocus
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Escape") return;
            event.preventDefault();
            closeSearch();
          }}
        />
      ) : null}
      <section className="message-list" ref={attachList} onScroll={onScroll} aria-live="polite">
        {open.hasMoreMessages ? (
          <button type="button" className="text-button message-list__older" disabled={open.loadingOlder} onClick={() => void open.loadOlder()}>
            {open.loadingOlder
              ? t("Nachrichten werden geladen …", "Loading messages…", "Cargando mensajes…")
              : t("Ältere Nachrichten laden", "Load older messages", "Cargar mensajes anteriores")}
          </button>
        ) : null}
        <div className="message-list__divider">{t("Heute", "Today", "Hoy")}</div>
        <WindowedRows
          chat={messageList}
          className="message-list__rows"
          items={shown}
          keyOf={messageKey}
          renderRow={(message) => <MessageRow key={message.id} message={message} userId={userId} pseudo={pseudo} counterpartName={selected.displayName} actions={actions} />}
        />
        {peerTyping && !selected.blocked && !searchOpen ? (
          <p className="message-list__typing muted">{t("Schreibt gerade …", "Typing…", "Escribiendo…")}</p>
        ) : null}
      </section>
      <PersonalComposer composer={composer} conversation={selected} userId={userId} />
    </div>
  ) : (
    <div className="app-empty-state conversation-view conversation-view--empty">
      <p>
        {list.loading
          ? t("Unterhaltungen werden geladen …", "Loading conversations…", "Cargando conversaciones…")
          : t("Noch keine Unterhaltung", "No conversations yet", "Aún no hay conversaciones")}
      </p>
      {!list.loading && error ? <p className="form-error">{shownError}</p> : null}
      {notice ? (
        <p ref={noticeElement} className="form-notice" role="status" tabIndex={-1}>
          {notice}
        </p>
      ) : null}
    </div>
  );

  const sharedMediaState = {
    items: sharedMedia,
    mediaError: open.mediaError,
    mediaReady: open.mediaReady,
    hasOlder: open.hasMoreMessages,
    loadingOlder: open.loadingOlder,
    loadMore: () => void open.loadOlder(true),
  };

  const inspector = selected ? (
    <ConversationInspector
      key={selected.id}
      conversation={selected}
      media={sharedMediaState}
      error={shownError}
      notice={notice}
      noticeRef={noticeElement}
      onAction={(action) => void runAction(action)}
      actionBusy={flights.isBusy("conversation-action")}
      onOpenMedia={openMediaDialog}
      notes={notes}
      onNotesChange={setNotes}
      onClose={() => setInspectorOpen(false)}
    />
  ) : null;

  return (
    <>
      <SurfaceGrid layoutId="chats" rail={rail} main={main} inspector={inspector} inspectorOpen={inspectorOpen} shown={selectedId ?? undefined} />
      {newConversation ? (
        <NewConversationDialog
          initialQrValue={newConversation.qrValue}
          onClose={() => setNewConversation(null)}
          onConversationStarted={onConversationStarted}
        />
      ) : null}
      {mediaDialog && selected ? (
        <SharedMediaDialog
          media={sharedMediaState}
          openKey={mediaDialog.key}
          onOpenKey={(key) => setMediaDialog({ key })}
          onClose={closeMediaDialog}
          notices={{ error: shownError, notice }}
          actions={actions}
        />
      ) : null}
      {call ? (
        <CallOverlay
          conversation={call.conversation}
          mode={call.mode}
          existingOffer={call.offer}
          delegatedProducerId={call.producerId}
          onClose={() => setCall(null)}
        />
      ) : null}
    </>
  );
}
