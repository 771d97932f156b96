// One open direct or group conversation: header, messages with their dividers, actions and
// reactions, and the composer stack.
import { useMemo, useState } from "react";

import { WindowedRows, useWindowedChat } from "../../shared/chat/WindowedRows";
import { useLocale } from "../../shared/locale";
import { Avatar } from "../../shared/ui/Avatar";
import { MessageMarkup } from "../../shared/markup";
import type { ConversationOutbox } from "../conversations/conversationOutbox";
import type { WorkspaceFile } from "../files/fileRecords";
import { memberNameById } from "../memberNames";
import { attachmentUrlLoader } from "../messages/attachmentUrl";
import { ConversationNotificationSettings } from "../messages/ConversationNotificationSettings";
import { LinkedMessageDialog } from "../messages/LinkedMessageDialog";
import { MessageAttachmentCard } from "../messages/MessageAttachmentCard";
import { MessageReactions } from "../messages/MessageReactions";
import { useAutoMarkRead } from "../messages/useAutoMarkRead";
import type { WorkspaceRequest } from "../pagedRead";
import type { WorkspaceMembership, WorkspaceMessage } from "../workspaceRecords";
import { ConversationComposer } from "./ConversationComposer";
import type { DraftStore } from "./conversationDrafts";
import type { WorkspaceConversation } from "./conversationRecords";
import { useConversationMessages } from "./useConversationMessages";
import type { ConversationHints } from "./useConversationMessages";

export interface WorkspaceConversationViewProps {
  workspaceId: string;
  conversation: WorkspaceConversation;
  conversationsPath: string;
  title: string;
  members: readonly WorkspaceMembership[];
  ownMembershipId: string;
  userId: string;
  online: boolean;
  typingText: string;
  maySend: boolean;
  request: WorkspaceRequest;
  outbox: ConversationOutbox | null;
  drafts: DraftStore;
  subscribe: ConversationHints;
  files: WorkspaceFile[];
  onFileUploaded: (file: WorkspaceFile) => void;
  linkedMessageId: string | null;
  onLinkedMessageClosed: () => void;
  onBack: () => void;
}

const dayKey = (time: number) => {
  const date = new Date(time);
  return `${date.getFullYear()}-${date.getMonth()}-${date.getDate()}`;
};

// Each message with the time of its day's divider when it is the day's first.
interface DatedEntry {
  message: WorkspaceMessage;
  day: number | null;
}
const entryKey = (entry: DatedEntry) => entry.message.messageId;

function datedEntries(messages: readonly WorkspaceMessage[]): DatedEntry[] {
  let lastDay = "";
  return messages.map((message) => {
    const time = Date.parse(message.createdAtUtc);
    const day = Number.isNaN(time) ? lastDay : dayKey(time);
    const divider = day !== lastDay && !Number.isNaN(time);
    lastDay = day;
    return { message, day: divider ? time : null };
  });
}

export function WorkspaceConversationView(props: WorkspaceConversationViewProps) {
  const { workspaceId, conversation, title, members, ownMembershipId, maySend, request } = props;
  const { t, languageTag } = useLocale();
  const conversationId = conversation.conversationId;
  const path = `${props.conversationsPath}/${encodeURIComponent(conversationId)}`;
  const chat = useConversationMessages(path, workspaceId, conversationId, request, props.drafts, props.outbox, maySend, props.subscribe);
  // Only the messages near the view are drawn: a long history costs what its visible part costs.
  const anchor = useWindowedChat(`${conversationId}:${chat.scrollRequest}`);
  const [container, setContainer] = useState<HTMLElement | null>(null);
  const readFailure = useAutoMarkRead(path, workspaceId, conversationId, ownMembershipId, chat.messages, container, request);
  const loadUrl = useMemo(() => attachmentUrlLoader(request, workspaceId), [request, workspaceId]);
  const group = conversation.kind === "group";
  const participants = new Set(conversation.participantMembershipIds).size;
  const byId = useMemo(() => new Map(chat.messages.map((message) => [message.messageId, message])), [chat.messages]);
  const entries = useMemo(() => datedEntries(chat.messages), [chat.messages]);

  const subtitle = group
    ? `${participants} ${t("Teilnehmer", "participants", "participantes")}`
    : props.online
      ? "Online"
      : t("Direktchat", "Direct chat", "Chat directo");

  const row = (message: WorkspaceMessage) => {
    const outgoing = message.senderMembershipId === ownMembershipId;
    const answered = message.parentMessageId ? byId.get(message.parentMessageId) : undefined;
    const created = new Date(message.createdAtUtc);
    const time = Number.isNaN(created.getTime()) ? "" : created.toLocaleTimeString(languageTag, { hour: "2-digit", minute: "2-digit" });
    return (
      <article key={message.messageId} className="message-row" data-direction={outgoing ? "outgoing" : "incoming"} data-message-id={message.messageId}>
        <div className="message-bubble">
          {group && !outgoing && <strong className="message-sender">{memberNameById(members, message.senderMembershipId)}</strong>}
          {answered && (
            <blockquote className="message-reply-preview">
              <strong>{memberNameById(members, answered.senderMembershipId)}</strong>
              <span>{answered.isDeleted ? t("Nachricht gelöscht", "Message deleted", "Mensaje eliminado") : answered.text}</span>
            </blockquote>
          )}
          {message.isDeleted ? (
            <p className="message-deleted">{t("Nachricht gelöscht", "Message deleted", "Mensaje eliminado")}</p>
          ) : (
            <MessageMarkup text={message.text} />
          )}
          {!message.isDeleted && (message.attachments ?? []).length > 0 && (
            <div className="workspace-message-attachments">
              {message.attachments.map((attachment) => (
                <MessageAttachmentCard key={attachment.fileId} attachment={attachment} loadUrl={loadUrl} />
              ))}
            </div>
          )}
          <time className="message-bubble__time" dateTime={message.createdAtUtc}>
            {message.isPinned ? `📌 ${time}` : time}
          </time>
        </div>
        {maySend && !message.isDeleted && (
          <div className="message-actions" role="group" aria-label={t("Nachrichtenaktionen", "Message actions", "Acciones del mensaje")}>
            <button type="button" onClick={() => chat.setDraft({ reply: message })}>
              {t("Antworten", "Reply", "Responder")}
            </button>
            <button type="button" disabled={message.isPinned} onClick={() => void chat.mutate(message, "pin")}>
              {t("Anheften", "Pin", "Fijar")}
            </button>
          </div>
        )}
        <MessageReactions message={message} resourceId={conversationId} scope="conversations" allowAdd={maySend} allowRemove={maySend} />
      </article>
    );
  };

  return (
    <section className="conversation-canvas workspace-direct-canvas">
      <header className="surface-header conversation-header">
        <button type="button" className="workspace-chat-back" aria-label={t("Zurück zu Unterhaltungen", "Back to conversations", "Volver a las conversaciones")} onClick={props.onBack}>
          ←
        </button>
        <Avatar name={title} presence={!group && props.online ? "online" : undefined} />
        <div className="conversation-header__titles">
          <h2>{title}</h2>
          <p className="muted">{subtitle}</p>
        </div>
        <ConversationNotificationSettings key={`${workspaceId}:${ownMembershipId}:${conversationId}`} conversationId={conversationId} displayName={title} />
      </header>
      {props.linkedMessageId && (
        <LinkedMessageDialog workspaceId={workspaceId} channelId={conversationId} messageId={props.linkedMessageId} onClose={props.onLinkedMessageClosed} />
      )}
      <div
        className="message-scroll"
        aria-label={t("Nachrichten", "Messages", "Mensajes")}
        role="log"
        ref={(element) => {
          anchor.scrollRef(element);
          setContainer(element);
        }}
        onScroll={anchor.onScroll}
      >
        {chat.nextCursor && (
          <button type="button" className="message-list__older" disabled={chat.loadingOlder} onClick={() => void chat.loadOlder()}>
            {t("Ältere Nachrichten laden", "Load older messages", "Cargar mensajes anteriores")}
          </button>
        )}
        {chat.loading && chat.messages.length === 0 && <p className="muted">{t("Nachrichten werden geladen …", "Loading messages…", "Cargando mensajes…")}</p>}
        {!chat.loading && chat.messages.length === 0 && <p className="muted">{t("Schreibe die erste Nachricht.", "Write the first message.", "Escribe el primer mensaje.")}</p>}
        <WindowedRows
          chat={anchor}
          className="message-scroll__rows"
          items={entries}
          keyOf={entryKey}
          renderRow={({ message, day }) => (
            <div key={message.messageId} className="message-scroll__entry">
              {day !== null && (
                <p className="date-divider" role="separator">
                  {new Date(day).toLocaleDateString(languageTag, { day: "numeric", month: "long", year: "numeric" })}
                </p>
              )}
              {row(message)}
            </div>
          )}
        />
      </div>
      <ConversationComposer
        chat={chat}
        workspaceId={workspaceId}
        conversationId={conversationId}
        userId={props.userId}
        members={members}
        maySend={maySend}
        readFailure={readFailure}
        typingText={props.typingText}
        files={props.files}
        onFileUploaded={props.onFileUploaded}
        request={request}
      />
    </section>
  );
}
