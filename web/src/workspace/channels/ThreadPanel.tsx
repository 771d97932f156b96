import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { MessageMarkup } from "../../shared/markup";
import { subscribeWorkspaceEvents, subscribeWorkspaceReconnects } from "../realtime/workspaceEvents";
import { attachmentUrlLoader } from "../messages/attachmentUrl";
import { MessageAttachmentCard } from "../messages/MessageAttachmentCard";
import { MessageReactions } from "../messages/MessageReactions";
import { ScopedDrafts, useScopedDraft } from "../messages/scopedDrafts";
import { useSessionDrafts } from "../messages/sessionDrafts";
import { useAutoMarkRead } from "../messages/useAutoMarkRead";
import { workspacePath } from "../workspaceCommands";
import { memberNameById, useWorkspaces } from "../workspaceStore";
import type { WorkspaceChannel, WorkspaceMessage } from "../workspaceStore";
import { mayAddReaction, mayRemoveReaction, mayReply } from "./channelRights";
import { QueuedMessageState } from "./QueuedMessageState";
import { readReplyPages, sortReplies } from "./threadPaging";

const REFRESH_MS = 30_000;

export interface ThreadPanelProps {
  channel: WorkspaceChannel;
  parent: WorkspaceMessage;
  onClose: () => void;
}

export function ThreadPanel({ channel, parent, onClose }: ThreadPanelProps) {
  const { t, languageTag } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest, outbox, sendMessage, retryMessage, discardMessage } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membershipId = bootstrap?.currentMembership?.membershipId ?? null;
  const members = bootstrap?.members ?? [];
  const channelPath = `${workspacePath(workspaceId)}/channels/${encodeURIComponent(channel.channelId)}`;
  const path = `${channelPath}/messages/${encodeURIComponent(parent.messageId)}/replies`;

  const [replies, setReplies] = useState<WorkspaceMessage[]>([]);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState("");
  // The typed reply, kept per workspace, membership, channel and thread for the session.
  const drafts = useSessionDrafts("thread", () => new ScopedDrafts<string>(""));
  const draftKey = JSON.stringify([workspaceId, membershipId ?? "", channel.channelId, parent.messageId]);
  const [draft, updateDraft] = useScopedDraft(drafts, draftKey);
  const [sending, setSending] = useState(false);
  const [sendError, setSendError] = useState("");
  const pages = useRef(1);
  const seq = useRef(0);
  const mounted = useRef(true);
  const closeButton = useRef<HTMLButtonElement | null>(null);
  const [list, setList] = useState<HTMLDivElement | null>(null);

  const load = useCallback(
    async (more = false) => {
      const run = ++seq.current;
      try {
        const read = await readReplyPages(workspaceRequest, path, pages.current + (more ? 1 : 0));
        if (!mounted.current || run !== seq.current) return;
        if (more) pages.current = read.pagesRead;
        setReplies(read.replies);
        setNextCursor(read.nextCursor);
        setError("");
      } catch (failure) {
        if (mounted.current && run === seq.current) setError(errorText(failure));
      } finally {
        if (mounted.current && run === seq.current) setLoaded(true);
      }
    },
    [workspaceRequest, path],
  );

  const pending = outbox.filter((entry) => entry.workspaceId === workspaceId && entry.channelId === channel.channelId && entry.parentMessageId === parent.messageId);
  const pendingKey = pending.map((entry) => `${entry.clientRequestId}:${entry.status}`).join("|");

  useEffect(() => {
    mounted.current = true;
    closeButton.current?.focus();
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    void load();
    const timer = setInterval(() => void load(), REFRESH_MS);
    const onOnline = () => void load();
    window.addEventListener("online", onOnline);
    const unsubscribe = subscribeWorkspaceEvents(workspaceId, (event) => {
      if (event.channelId === channel.channelId) void load();
    });
    const unsubscribeReconnects = subscribeWorkspaceReconnects(workspaceId, () => void load());
    return () => {
      clearInterval(timer);
      window.removeEventListener("online", onOnline);
      unsubscribe();
      unsubscribeReconnects();
    };
  }, [load, workspaceId, channel.channelId, pendingKey]);

  const sorted = useMemo(() => sortReplies(replies.filter((reply) => reply.parentMessageId === parent.messageId)), [replies, parent.messageId]);
  const readFailure = useAutoMarkRead(channelPath, workspaceId, channel.channelId, membershipId, sorted, list, workspaceRequest);
  const loadUrl = useMemo(() => attachmentUrlLoader(workspaceRequest, workspaceId), [workspaceRequest, workspaceId]);
  const canReply = mayReply(channel, bootstrap, parent);

  const reply = async () => {
    const sent = draft;
    const text = sent.trim();
    if (sending || text === "") return;
    setSending(true);
    setSendError("");
    try {
      await sendMessage(text, parent.messageId);
      // Only the reply that was sent empties; what was typed meanwhile stays.
      drafts.update(draftKey, (current) => (current === sent ? "" : current));
      void load();
    } catch (failure) {
      setSendError(errorText(failure));
    } finally {
      setSending(false);
    }
  };

  const body = (message: WorkspaceMessage) =>
    message.isDeleted ? (
      <p className="muted">{t("Nachricht gelöscht", "Message deleted", "Mensaje eliminado")}</p>
    ) : (
      <>
        <MessageMarkup text={message.text} />
        {message.attachments?.length > 0 && (
          <div className="workspace-message-attachments">
            {message.attachments.map((attachment) => (
              <MessageAttachmentCard key={attachment.fileId} attachment={attachment} loadUrl={loadUrl} />
            ))}
          </div>
        )}
      </>
    );

  return (
    <section
      className="workspace-thread"
      aria-label="Thread"
      onKeyDown={(event) => {
        if (event.key === "Escape") onClose();
      }}
    >
      <header>
        <h3>Thread</h3>
        <button ref={closeButton} type="button" onClick={onClose}>
          {t("Thread schließen", "Close thread", "Cerrar hilo")}
        </button>
      </header>
      <article className="workspace-thread-parent" data-message-id={parent.messageId}>
        <strong>{memberNameById(members, parent.senderMembershipId)}</strong>
        {body(parent)}
      </article>
      {error !== "" && (
        <div className="workspace-error" role="alert">
          {readableFailure(error, t)}
          <button type="button" onClick={() => void load()}>{t("Erneut laden", "Reload", "Volver a cargar")}</button>
        </div>
      )}
      {readFailure && (
        <p role="status">{t("Lesestand konnte nicht synchronisiert werden. Er wird erneut abgeglichen.", "Read state could not be synced. It will be retried.", "No se pudo sincronizar el estado de lectura. Se reintentará.")}</p>
      )}
      {nextCursor && (
        <button type="button" onClick={() => void load(true)}>
          {t("Ältere Antworten laden", "Load older replies", "Cargar respuestas anteriores")}
        </button>
      )}
      <div className="workspace-thread-replies" ref={setList}>
        {!loaded ? (
          <p role="status">{t("Antworten werden geladen …", "Loading replies…", "Cargando respuestas…")}</p>
        ) : sorted.length === 0 && pending.length === 0 ? (
          <p className="muted">{t("Noch keine Antworten. Halte die Diskussion hier zusammen.", "No replies yet. Keep the discussion together here.", "Aún no hay respuestas. Mantén la conversación aquí.")}</p>
        ) : (
          sorted.map((message) => (
            <article key={message.messageId} data-message-id={message.messageId} data-deleted={message.isDeleted ? "true" : undefined}>
              <header>
                <strong>{memberNameById(members, message.senderMembershipId)}</strong>{" "}
                <time dateTime={message.createdAtUtc}>{new Date(message.createdAtUtc).toLocaleString(languageTag)}</time>
              </header>
              {body(message)}
              <MessageReactions message={message} allowAdd={mayAddReaction(channel, bootstrap)} allowRemove={mayRemoveReaction(bootstrap)} />
            </article>
          ))
        )}
        {pending.map((entry) => (
          <article key={entry.clientRequestId} className="workspace-thread-pending">
            <strong>{entry.status === "conflict" ? t("Nicht gesendet", "Not sent", "No enviado") : t("Wartet auf Verbindung", "Waiting for connection", "Esperando conexión")}</strong>
            <p>{entry.text}</p>
            <QueuedMessageState entry={entry} />
            <button type="button" onClick={() => void retryMessage(entry.clientRequestId).catch((failure: unknown) => setSendError(errorText(failure)))}>
              {t("Erneut senden", "Send again", "Reenviar")}
            </button>
            <button type="button" onClick={() => void discardMessage(entry.clientRequestId).catch((failure: unknown) => setSendError(errorText(failure)))}>
              {t("Verwerfen", "Discard", "Descartar")}
            </button>
          </article>
        ))}
      </div>
      {canReply ? (
        <form
          className="workspace-composer workspace-thread-reply"
          onSubmit={(event) => {
            event.preventDefault();
            void reply();
          }}
        >
          <label htmlFor="workspace-thread-reply">{t("Im Thread antworten", "Reply in thread", "Responder en el hilo")}</label>
          <textarea id="workspace-thread-reply" value={draft} maxLength={8_000} onChange={(event) => updateDraft(() => event.target.value)} />
          {sendError && <p className="workspace-error" role="alert">{readableFailure(sendError, t)}</p>}
          <button type="submit" className="primary" disabled={sending || draft.trim() === ""}>
            {t("Antwort senden", "Send reply", "Enviar respuesta")}
          </button>
        </form>
      ) : (
        <p className="muted">{t("Antworten sind in diesem Thread nicht erlaubt.", "Replies are not allowed in this thread.", "No se permiten respuestas en este hilo.")}</p>
      )}
    </section>
  );
}
