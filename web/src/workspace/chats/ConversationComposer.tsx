// The composer stack of an open conversation: read-state line, pending commands of the outbox,
// the error line, who is typing, the reply bar, the files and emoji menus and the message form.
import { useLayoutEffect, useRef, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText } from "../../shared/bridge";
import { ChatComposerForm } from "../../shared/chat/ChatComposerForm";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { useDictation } from "../../shared/dictation/useDictation";
import { applyMarkupFormatToDraft, MarkupToolbar } from "../../shared/markup";
import { useDismiss } from "../../shared/ui/useDismiss";
import { outboxErrorText } from "../conversations/conversationOutbox";
import type { WorkspaceFile } from "../files/fileRecords";
import { memberNameById } from "../memberNames";
import { MAX_MESSAGE_ATTACHMENTS, pastedFilesToUpload, uploadMessageMedia } from "../messages/uploadMessageMedia";
import type { WorkspaceRequest } from "../pagedRead";
import type { WorkspaceMembership } from "../workspaceRecords";
import type { ConversationMessages } from "./useConversationMessages";
import { cutToLimit } from "../../shared/chat/cutToLimit";

export const TEXT_LIMIT = 8_000;
const FIELD_MAX_HEIGHT = 110;
export const CHAT_EMOJI = ["😀", "😊", "👍", "❤️", "🎉", "👋", "✅", "🙏"] as const;

export interface ConversationComposerProps {
  chat: ConversationMessages;
  workspaceId: string;
  conversationId: string;
  userId: string;
  members: readonly WorkspaceMembership[];
  maySend: boolean;
  readFailure: string | null;
  typingText: string;
  files: WorkspaceFile[];
  onFileUploaded: (file: WorkspaceFile) => void;
  request: WorkspaceRequest;
}

export function ConversationComposer(props: ConversationComposerProps) {
  const { chat, workspaceId, conversationId, userId, members, maySend, readFailure, typingText, files, onFileUploaded, request } = props;
  const { t, languageTag } = useLocale();
  const { draft, setDraft } = chat;
  const [menu, setMenu] = useState<"files" | "emoji" | null>(null);
  const menuPanel = useDismiss<HTMLDivElement>(menu !== null, () => setMenu(null), `${workspaceId}:${conversationId}`);
  const [uploading, setUploading] = useState(false);
  const [uploadError, setUploadError] = useState("");
  const field = useRef<HTMLTextAreaElement | null>(null);
  const setText = (text: string) => setDraft({ text });
  const dictation = useDictation(setText, draft.text, languageTag, TEXT_LIMIT, `${workspaceId}:${conversationId}`, maySend);
  // Pasted uploads belong to this composer: they stop when it goes away, and what they staged
  // is discarded, so no workspace file is left attached to nothing.
  const uploads = useTaskScope(`${workspaceId}:${conversationId}`);
  const attachmentsRef = useRef(draft.attachmentFileIds);
  attachmentsRef.current = draft.attachmentFileIds;

  // The field grows with its text up to a limit.
  useLayoutEffect(() => {
    const element = field.current;
    if (!element) return;
    element.style.height = "auto";
    element.style.height = `${Math.min(element.scrollHeight, FIELD_MAX_HEIGHT)}px`;
  }, [draft.text]);

  const attach = (ids: string[]) => setDraft({ attachmentFileIds: ids.slice(0, MAX_MESSAGE_ATTACHMENTS) });
  const toggleFile = (fileId: string, on: boolean) => {
    const list = attachmentsRef.current;
    attach(on ? (list.includes(fileId) || list.length >= MAX_MESSAGE_ATTACHMENTS ? list : [...list, fileId]) : list.filter((id) => id !== fileId));
  };

  const onPasteMedia = async (pasted: File[]) => {
    const run = uploads.begin();
    setUploading(true);
    setUploadError("");
    try {
      for (const [index, file] of pastedFilesToUpload(pasted, attachmentsRef.current.length).entries()) {
        if (!run.isCurrent() || attachmentsRef.current.length >= MAX_MESSAGE_ATTACHMENTS) break;
        const uploaded = await uploadMessageMedia(file, workspaceId, userId, request, index, run.signal);
        if (!run.isCurrent()) break;
        onFileUploaded(uploaded);
        attachmentsRef.current = [...attachmentsRef.current, uploaded.fileId];
        attach(attachmentsRef.current);
      }
    } catch (failure) {
      if (run.isCurrent()) setUploadError(errorText(failure));
    } finally {
      if (run.isCurrent()) setUploading(false);
      run.finish();
    }
  };

  const send = () => {
    dictation.stop();
    void chat.send();
  };

  const error = readableFailure(uploadError, t) || (chat.error == null ? "" : (outboxErrorText(chat.error, languageTag) ?? readableFailure(chat.error, t)));
  const nameOf = (fileId: string) => files.find((file) => file.fileId === fileId)?.name || fileId;
  const sendable = maySend && !uploading && (draft.text.trim() !== "" || draft.attachmentFileIds.length > 0);
  const pending = chat.pendingMessages;

  return (
    <div className="composer-stack">
      {readFailure && (
        <p role="status" className="workspace-chat-read-failure">
          {t("Lesestand konnte nicht synchronisiert werden. Erneuter Versuch erfolgt automatisch.", "Read state could not sync. Retrying automatically.", "No se pudo sincronizar el estado de lectura. Se reintentará automáticamente.")}
        </p>
      )}
      {pending.length > 0 && (
        <section className="workspace-chat-pending" aria-label={`${pending.length} ${t("ausstehende Nachrichten", "pending messages", "mensajes pendientes")}`}>
          <h3>
            {pending.length} {t("ausstehende Nachrichten", "pending messages", "mensajes pendientes")}
          </h3>
          <ul>
            {pending.map((command) => (
              <li key={command.clientRequestId} aria-label={t("Ausstehende Nachricht", "Pending message", "Mensaje pendiente")} data-status={command.status}>
                <p className="workspace-chat-pending__text">{command.body.text}</p>
                {command.body.attachmentFileIds.length > 0 && (
                  <p className="muted">
                    {command.body.attachmentFileIds.length} {t("Anhänge", "attachments", "adjuntos")}
                  </p>
                )}
                <p className="muted workspace-chat-pending__state">
                  {command.status === "conflict"
                    ? t("Senden abgelehnt. Bitte prüfen.", "Sending rejected. Please review.", "Envío rechazado. Revísalo.")
                    : t("Lokal gespeichert. Wird automatisch gesendet.", "Saved locally. Will send automatically.", "Guardado localmente. Se enviará automáticamente.")}
                </p>
                <button type="button" disabled={!maySend} onClick={() => void chat.retryPending(command.clientRequestId)}>
                  {t("Erneut versuchen", "Retry", "Reintentar")}
                </button>
                <button type="button" onClick={() => void chat.discardPending(command.clientRequestId)}>
                  {t("Nicht erneut senden", "Stop retrying", "No reenviar")}
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
      {error !== "" && (
        <p className="workspace-error" role="alert">
          {error}{" "}
          <button
            type="button"
            onClick={() => {
              setUploadError("");
              void chat.refresh();
            }}
          >
            {t("Erneut laden", "Reload", "Recargar")}
          </button>
        </p>
      )}
      {dictation.error && (
        <p className="workspace-error" role="alert">
          {dictation.error}
        </p>
      )}
      {typingText !== "" && (
        <p className="workspace-typing">
          {typingText} {t("schreibt …", "is typing…", "está escribiendo…")}
        </p>
      )}
      {draft.reply && (
        <div className="composer-reply">
          <div>
            <strong>{memberNameById(members, draft.reply.senderMembershipId)}</strong>
            <span>{draft.reply.isDeleted ? t("Nachricht gelöscht", "Message deleted", "Mensaje eliminado") : draft.reply.text}</span>
          </div>
          <button type="button" onClick={() => setDraft({ reply: null })}>
            {t("Antwort abbrechen", "Cancel reply", "Cancelar respuesta")}
          </button>
        </div>
      )}
      {menu === "files" && (
        <div ref={menuPanel} className="workspace-chat-menu" role="group" aria-label={t("Datei anhängen", "Attach file", "Adjuntar archivo")}>
          {files.length === 0 ? (
            <p className="muted">{t("Keine Workspace-Dateien vorhanden.", "No workspace files available.", "No hay archivos del workspace.")}</p>
          ) : (
            files.map((file) => {
              const chosen = draft.attachmentFileIds.includes(file.fileId);
              return (
                <label key={file.fileId}>
                  <input
                    type="checkbox"
                    checked={chosen}
                    disabled={!chosen && draft.attachmentFileIds.length >= MAX_MESSAGE_ATTACHMENTS}
                    onChange={(event) => toggleFile(file.fileId, event.target.checked)}
                  />
                  {file.name}
                </label>
              );
            })
          )}
        </div>
      )}
      {menu === "emoji" && (
        <div ref={menuPanel} className="workspace-chat-menu" role="group" aria-label="Emoji">
          {CHAT_EMOJI.map((emoji) => (
            <button key={emoji} type="button" onClick={() => setText(cutToLimit(`${draft.text}${emoji}`, TEXT_LIMIT))}>
              {emoji}
            </button>
          ))}
        </div>
      )}
      {draft.attachmentFileIds.length > 0 && (
        <ul className="composer-attachments">
          {draft.attachmentFileIds.map((fileId) => (
            <li key={fileId} className="composer-attachment">
              {nameOf(fileId)}
              <button type="button" aria-label={t("Anhang entfernen", "Remove attachment", "Quitar adjunto")} onClick={() => toggleFile(fileId, false)}>
                ×
              </button>
            </li>
          ))}
        </ul>
      )}
      <MarkupToolbar
        translate={t}
        disabled={!maySend}
        onFormat={(format) => applyMarkupFormatToDraft(draft.text, field.current, format, setText, TEXT_LIMIT)}
      />
      <ChatComposerForm
        className="composer"
        value={draft.text}
        onValueChange={setText}
        onSend={send}
        canSubmit={sendable}
        disabled={!maySend}
        maxLength={TEXT_LIMIT}
        inputRef={field}
        inputProps={{
          "aria-label": t("Nachricht schreiben", "Write a message", "Escribe un mensaje"),
          placeholder: t("Nachricht schreiben", "Write a message", "Escribe un mensaje"),
          title: t("Bilder und Videos mit Strg+V einfügen", "Paste images and videos with Ctrl+V", "Pega imágenes y vídeos con Ctrl+V"),
        }}
        onPasteMedia={(pasted) => void onPasteMedia(pasted)}
      >
        <div className="composer__actions">
          <button type="button" aria-expanded={menu === "files"} disabled={!maySend} onClick={() => setMenu((open) => (open === "files" ? null : "files"))}>
            {t("Datei anhängen", "Attach file", "Adjuntar archivo")}
          </button>
          <button type="button" aria-expanded={menu === "emoji"} disabled={!maySend} onClick={() => setMenu((open) => (open === "emoji" ? null : "emoji"))}>
            Emoji
          </button>
          <button type="button" aria-pressed={dictation.listening} disabled={!dictation.supported || !maySend} onClick={dictation.toggle}>
            {dictation.supported ? t("Diktat", "Dictation", "Dictado") : t("Diktat nicht verfügbar", "Dictation unavailable", "Dictado no disponible")}
          </button>
          <button type="submit" className="primary" disabled={!sendable || chat.sending}>
            {chat.sending ? t("Wird gesendet …", "Sending…", "Enviando…") : t("Senden", "Send", "Enviar")}
          </button>
        </div>
      </ChatComposerForm>
    </div>
  );
}
