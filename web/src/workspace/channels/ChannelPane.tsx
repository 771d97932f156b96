import { Suspense, lazy, useEffect, useMemo, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { MessageMarkup } from "../../shared/markup";
import { useChatScrollAnchor } from "../../shared/chat/useChatScrollAnchor";
import { attachmentUrlLoader } from "../messages/attachmentUrl";
import { ConversationNotificationSettings } from "../messages/ConversationNotificationSettings";
import { LinkedMessageDialog } from "../messages/LinkedMessageDialog";
import { MessageAttachmentCard } from "../messages/MessageAttachmentCard";
import { MessageReactions } from "../messages/MessageReactions";
import { useAutoMarkRead } from "../messages/useAutoMarkRead";
import { workspacePath } from "../workspaceCommands";
import { useShownFailure } from "../useShownFailure";
import { memberNameById, memberNameByUserId, useWorkspaces } from "../workspaceStore";
import type { WorkspaceMessage } from "../workspaceStore";
import { ChannelComposer, channelDraftKey } from "./ChannelComposer";
import type { ChannelDraft } from "./ChannelComposer";
import { ScopedDrafts } from "../messages/scopedDrafts";
import { useSessionDrafts } from "../messages/sessionDrafts";
import type { TypingEntry } from "../realtime/useChannelTyping";
import { QueuedMessageState } from "./QueuedMessageState";
import { mayAddReaction, mayPostInChannel, mayRemoveReaction } from "./channelRights";
import { ChannelSettingsDialog } from "./ChannelSettingsDialog";
import { ThreadPanel } from "./ThreadPanel";

// The meetings tab loads with its first use.
const ChannelMeetingsTab = lazy(() => import("../meetings/ChannelMeetingsTab").then((m) => ({ default: m.ChannelMeetingsTab })));

export interface ChannelPaneProps {
  linkedMessageId: string | null;
  onLinkedMessageClosed: () => void;
  onBack: () => void;
  onOpenMeeting: (meetingId: string) => void;
  // Who is typing in this channel.
  typing: readonly TypingEntry[];
  drafts: ScopedDrafts<ChannelDraft>;
}

interface OpenThread {
  layoutKey: string;
  messageId: string | null;
}

export function ChannelPane({ linkedMessageId, onLinkedMessageClosed, onBack, onOpenMeeting, typing, drafts }: ChannelPaneProps) {
  const { t, languageTag } = useLocale();
  const failureText = useShownFailure();
  const store = useWorkspaces();
  const { activeWorkspace, activeChannel: channel, bootstrap, messages, outbox, teams, workspaceRequest } = store;
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membershipId = bootstrap?.currentMembership?.membershipId ?? null;
  const members = bootstrap?.members ?? [];
  const [tab, setTab] = useState<"chat" | "meetings">("chat");
  const [settingsOpen, setSettingsOpen] = useState(false);
  // The message whose "Thread öffnen" gets focus back once the list is drawn again.
  const [returnTo, setReturnTo] = useState<string | null>(null);
  const [linkError, setLinkError] = useState("");
  // A state, not a ref: marking as read starts once the list element exists.
  const [list, setList] = useState<HTMLDivElement | null>(null);

  const channelId = channel?.channelId ?? "";
  // The open thread and the settings dialog belong to one channel: another one closes them.
  const layoutKey = channelDraftKey(workspaceId, membershipId, channelId);
  // The open thread is kept for the session with the drafts, so a visit to another area finds
  // it again; one slot, so a channel left meanwhile does not reopen an old one.
  const openThread = useSessionDrafts("open-thread", () => new ScopedDrafts<OpenThread | null>(null));
  const [thread, setThread] = useState<string | null>(() => {
    const kept = openThread.get("");
    return kept?.layoutKey === layoutKey ? kept.messageId : null;
  });
  useEffect(() => openThread.update("", () => ({ layoutKey, messageId: thread })), [openThread, layoutKey, thread]);
  const [shownFor, setShownFor] = useState(layoutKey);
  if (shownFor !== layoutKey) {
    setShownFor(layoutKey);
    setThread(null);
    setSettingsOpen(false);
    setLinkError("");
  }
  // The line tells of the last attempt in this channel: a new one clears it, and a failure
  // answering after a switch is not shown in the other channel.
  const actions = useTaskScope(layoutKey);
  const attempt = (action: () => Promise<unknown>) => {
    setLinkError("");
    const run = actions.begin();
    void action()
      .catch((failure: unknown) => {
        if (run.isCurrent()) setLinkError(failureText(failure));
      })
      .finally(() => run.finish());
  };
  const retry = (clientRequestId: string) => attempt(() => store.retryMessage(clientRequestId));
  const discard = (clientRequestId: string) => attempt(() => store.discardMessage(clientRequestId));
  const channelPath = `${workspacePath(workspaceId)}/channels/${encodeURIComponent(channelId)}`;
  const shown = useMemo(
    () => [...messages].filter((m) => m.channelId === channelId && !m.parentMessageId).reverse(),
    [messages, channelId],
  );
  const markable = useMemo(() => shown.filter((m) => !m.messageId.startsWith("pending_")), [shown]);
  const readFailure = useAutoMarkRead(channel ? channelPath : null, workspaceId, channelId, membershipId, markable, list, workspaceRequest);
  const loadUrl = useMemo(() => attachmentUrlLoader(workspaceRequest, workspaceId), [workspaceRequest, workspaceId]);
  // Opens at the newest message and follows the user's own posts: a new own entry (queued or
  // delivered) starts the list again at its bottom.
  const ownQueued = outbox.filter((entry) => entry.workspaceId === workspaceId && entry.channelId === channelId && !entry.parentMessageId);
  const ownLatest = ownQueued.at(-1)?.clientRequestId ?? shown.filter((m) => m.senderMembershipId === membershipId).at(-1)?.messageId ?? "";
  const anchor = useChatScrollAnchor(`${layoutKey}:${ownLatest}`);
  useEffect(() => {
    if (!list || returnTo === null) return;
    setReturnTo(null);
    const rows = Array.from(list.querySelectorAll<HTMLElement>("[data-message-id]"));
    rows.find((row) => row.dataset.messageId === returnTo)?.querySelector<HTMLElement>("[data-thread-opener]")?.focus();
  }, [list, returnTo]);

  if (!channel) {
    return (
      <section className="workspace-message-pane workspace-empty">
        <h2>{t("Channel auswählen", "Choose a channel", "Elige un canal")}</h2>
        <p>{t("Öffne einen öffentlichen oder für dich freigegebenen privaten Channel.", "Open a public channel or a private channel shared with you.", "Abre un canal público o uno privado compartido contigo.")}</p>
      </section>
    );
  }

  const team = teams.find((item) => item.teamId === channel.teamId);
  const queued = outbox.filter((entry) => entry.workspaceId === workspaceId && entry.channelId === channel.channelId && !entry.parentMessageId);
  const parent = thread ? shown.find((m) => m.messageId === thread) ?? null : null;
  const closeThread = () => {
    setReturnTo(thread);
    setThread(null);
  };
  const addAllowed = mayAddReaction(channel, bootstrap);
  const removeAllowed = mayRemoveReaction(bootstrap);
  // The service lists the user's own typing too; nobody needs to be told that.
  const typingNames = typing.filter((entry) => entry.membershipId !== membershipId).map((entry) => memberNameByUserId(members, entry.userId));

  const row = (message: WorkspaceMessage) => (
    <article key={message.messageId} className="workspace-message" data-message-id={message.messageId} data-deleted={message.isDeleted ? "true" : undefined}>
      <header>
        <strong>{memberNameById(members, message.senderMembershipId)}</strong>{" "}
        <time dateTime={message.createdAtUtc}>{new Date(message.createdAtUtc).toLocaleString(languageTag)}</time>
      </header>
      {message.isDeleted ? <p className="muted">{t("Nachricht gelöscht", "Message deleted", "Mensaje eliminado")}</p> : <MessageMarkup text={message.text} />}
      {message.meetingId && (
        <button type="button" className="tavelo-meeting-message-link" onClick={() => onOpenMeeting(message.meetingId!)}>
          {t("Meeting öffnen", "Open meeting", "Abrir reunión")}
        </button>
      )}
      {!message.isDeleted && message.attachments?.length > 0 && (
        <div className="workspace-message-attachments">
          {message.attachments.map((attachment) => (
            <MessageAttachmentCard key={attachment.fileId} attachment={attachment} loadUrl={loadUrl} />
          ))}
        </div>
      )}
      {!message.isDeleted && (
        <div className="workspace-message-actions">
          <button type="button" data-thread-opener onClick={() => setThread(message.messageId)}>
            {t("Thread öffnen", "Open thread", "Abrir hilo")}
          </button>
          <button
            type="button"
            title={message.isPinned ? t("Lösen", "Unpin", "Desfijar") : t("Anheften", "Pin", "Fijar")}
            onClick={() => attempt(() => store.setMessagePin(message, !message.isPinned))}
          >
            {message.isPinned ? t("Angeheftet", "Pinned", "Fijado") : t("Anheften", "Pin", "Fijar")}
          </button>
          <MessageReactions message={message} allowAdd={addAllowed} allowRemove={removeAllowed} />
        </div>
      )}
    </article>
  );

  return (
    <section className="workspace-message-pane">
      <header className="workspace-message-pane__header">
        <button type="button" className="workspace-chat-back" aria-label={t("Zurück zu Teams und Kanälen", "Back to teams and channels", "Volver a equipos y canales")} onClick={onBack}>
          ←
        </button>
        <div>
          <p className="muted">{team?.name ?? activeWorkspace?.name}</p>
          <h2>
            {channel.postingPolicy ? <span role="img" aria-label={t("Ankündigungen", "Announcements", "Anuncios")}>📣</span> : "#"} {channel.name}
          </h2>
          <p className="muted">
            {channel.description ||
              (channel.visibility === "private"
                ? t("Privater Kanal", "Private channel", "Canal privado")
                : t("Beiträge und Unterhaltungen", "Posts and conversations", "Publicaciones y conversaciones"))}
          </p>
        </div>
        <button type="button" onClick={() => attempt(() => store.markRead())}>
          {t("Als gelesen markieren", "Mark as read", "Marcar como leído")}
        </button>
      </header>
      {linkError !== "" && (
        <p className="workspace-error" role="alert">
          {readableFailure(linkError, t)}
        </p>
      )}
      {linkedMessageId && (
        <LinkedMessageDialog workspaceId={workspaceId} channelId={channel.channelId} messageId={linkedMessageId} onClose={onLinkedMessageClosed} />
      )}
      <div className="tavelo-channel-tabs" role="tablist" aria-label={t("Channel-Ansicht", "Channel view", "Vista del canal")}>
        <ConversationNotificationSettings key={`${workspaceId}:${membershipId}:${channel.channelId}`} conversationId={channel.channelId} displayName={`#${channel.name}`} />
        {channel.permissions?.canManage === true && (
          <button type="button" onClick={() => setSettingsOpen(true)}>
            {t("Kanal verwalten", "Manage channel", "Gestionar canal")}
          </button>
        )}
        <button type="button" role="tab" aria-selected={tab === "chat"} onClick={() => setTab("chat")}>
          Chat
        </button>
        <button type="button" role="tab" aria-selected={tab === "meetings"} onClick={() => setTab("meetings")}>
          Meetings
        </button>
      </div>
      {settingsOpen && <ChannelSettingsDialog key={`${workspaceId}:${channel.channelId}`} channel={channel} onClose={() => setSettingsOpen(false)} />}
      {tab === "meetings" ? (
        <Suspense fallback={null}>
          <ChannelMeetingsTab key={`${workspaceId}:${channel.channelId}`} channelId={channel.channelId} name={channel.name} />
        </Suspense>
      ) : (
        <div className="tavelo-channel-chat-content">
          {readFailure && (
            <p role="status">{t("Lesestand konnte nicht synchronisiert werden. Er wird erneut abgeglichen.", "Read state could not be synced. It will be retried.", "No se pudo sincronizar el estado de lectura. Se reintentará.")}</p>
          )}
          {parent ? (
            <ThreadPanel key={`${workspaceId}:${membershipId}:${channel.channelId}:${parent.messageId}`} channel={channel} parent={parent} onClose={closeThread} />
          ) : (
            <div
              className="workspace-message-list"
              ref={(element) => {
                anchor.scrollRef(element);
                setList(element);
              }}
              onScroll={anchor.onScroll}
            >
              {shown.map(row)}
              {queued.map((entry) => (
                <article key={entry.clientRequestId} className="workspace-message workspace-message--queued" data-deleted={entry.status === "conflict" ? "true" : undefined}>
                  <header>
                    <strong>{t("Du", "You", "Tú")}</strong>{" "}
                    <span>{entry.status === "conflict" ? t("Konflikt", "Conflict", "Conflicto") : t("Wartet auf Verbindung", "Waiting for connection", "Esperando conexión")}</span>
                  </header>
                  <p>{entry.text}</p>
                  {entry.attachmentFileIds.length > 0 && (
                    <p className="muted">
                      {entry.attachmentFileIds.length} {t("Datei(en) angehängt", "file(s) attached", "archivo(s) adjunto(s)")}
                    </p>
                  )}
                  <button type="button" onClick={() => retry(entry.clientRequestId)}>{t("Erneut senden", "Send again", "Reenviar")}</button>
                  <button type="button" onClick={() => discard(entry.clientRequestId)}>{t("Verwerfen", "Discard", "Descartar")}</button>
                  <QueuedMessageState entry={entry} />
                </article>
              ))}
            </div>
          )}
          {typingNames.length > 0 && (
            <p className="workspace-typing">
              {typingNames.join(", ")} {typingNames.length === 1 ? t("schreibt …", "is typing…", "está escribiendo…") : t("schreiben …", "are typing…", "están escribiendo…")}
            </p>
          )}
          {!parent &&
            (mayPostInChannel(channel, bootstrap) ? (
              <ChannelComposer key={layoutKey} channel={channel} drafts={drafts} />
            ) : (
              <p className="workspace-announcement-readonly">
                {t(
                  "In diesem Kanal veröffentlichen nur die ausgewählten Publisher. Du kannst alle Ankündigungen hier lesen.",
                  "Only designated publishers post in this channel. You can read all announcements here.",
                  "En este canal solo publican los publicadores designados. Puedes leer aquí todos los anuncios.",
                )}
              </p>
            ))}
        </div>
      )}
    </section>
  );
}
