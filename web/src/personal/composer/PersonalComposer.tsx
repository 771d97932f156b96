// The composer below the message list: reply bar, attachments, formatting and dictation, the
// message field with attach, record, emoji and send.
import { useRef, useState } from "react";
import { ChatComposerForm } from "../../shared/chat/ChatComposerForm";
import { cutToLimit } from "../../shared/chat/cutToLimit";
import { useLocale } from "../../shared/locale";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { readableFailure } from "../../shared/transportFailure";
import { keepingFocus } from "../../shared/ui/focusReturn";
import { IconButton } from "../../shared/ui/IconButton";
import { ChatIcon } from "../conversations/icons";
import { useDictation } from "../../shared/dictation/useDictation";
import { MarkupToolbar, applyMarkupFormatToDraft } from "../../shared/markup";
import { DRAFT_LIMIT, MAX_ATTACHMENTS, type ComposerAttachment, type PersonalComposerState } from "./usePersonalComposer";
import { EmojiMenu } from "./EmojiMenu";

interface Props {
  composer: PersonalComposerState;
  conversation: ConversationSummary;
  userId: string;
}

export function PersonalComposer({ composer, conversation, userId }: Props) {
  const { t, languageTag } = useLocale();
  const field = useRef<HTMLTextAreaElement | null>(null);
  // The draft as a cut left it, when pasted or added text did not fit the limit: the notice
  // stands for exactly that text and goes once it is sent or changed.
  const [cutDraft, setCutDraft] = useState<string | null>(null);
  // What the last paste did not take, in the conversation it was pasted into.
  const [pasted, setPasted] = useState({ conversationId: "", note: "" });
  const pasteNote = pasted.conversationId === conversation.id ? pasted.note : "";
  const { draft, setDraft, attachments, replyTarget, sending, attachmentBusy, recording } = composer;
  const dictation = useDictation(
    setDraft,
    draft,
    languageTag,
    DRAFT_LIMIT,
    JSON.stringify([userId, conversation.id]),
    !sending && !recording,
  );

  const hasContent = draft.trim() !== "" || attachments.length > 0;
  const nearLimit = draft.length >= DRAFT_LIMIT * 0.9;
  const cutShort = cutDraft !== null && cutDraft === draft;
  const changeDraft = (text: string) => {
    if (text !== cutDraft) setCutDraft(null);
    setDraft(text);
  };
  const takeCut = (text: string) => {
    setCutDraft(text);
    setDraft(text);
  };
  const send = () => {
    setCutDraft(null);
    setPasted({ conversationId: "", note: "" });
    dictation.stop();
    composer.send();
  };

  const kindTitle = (attachment: ComposerAttachment) =>
    attachment.media.title ||
    (attachment.kind === "memo" ? t("Sprachmemo", "Voice memo", "Nota de voz") : attachment.kind === "video" ? "Video" : t("Bild", "Image", "Imagen"));
  const kindDetail = (attachment: ComposerAttachment) =>
    attachment.kind === "memo"
      ? `${Math.max(1, attachment.media.durationSeconds ?? 1)} ${t("Sekunden", "seconds", "segundos")}`
      : attachment.kind === "video"
        ? "Video"
        : t("Bild", "Image", "Imagen");

  return (
    <div className="composer-stack">
      {replyTarget ? (
        <div className="composer-reply">
          <div>
            <strong>
              {t("Antwort auf", "Reply to", "Respuesta a")}{" "}
              {replyTarget.senderName ||
                (replyTarget.direction === "outgoing" ? t("dich", "you", "ti") : conversation.displayName)}
            </strong>
            <span>{replyTarget.body || t("Mediennachricht", "Media message", "Mensaje multimedia")}</span>
          </div>
          <IconButton label={t("Antwort verwerfen", "Discard reply", "Descartar respuesta")} onClick={() => composer.setReplyTarget(null)}>
            <ChatIcon name="close" />
          </IconButton>
        </div>
      ) : null}
      {attachments.length > 0 ? (
        <ul className="composer-attachments">
          {attachments.map((attachment) => (
            <li key={`${attachment.kind}-${attachment.id}`} className="composer-attachment" data-kind={attachment.kind}>
              {/* An empty picture address would make the page fetch itself: no address, an icon. */}
              {attachment.kind === "image" && (attachment.media.thumbnailUrl || attachment.media.url) ? (
                <img src={attachment.media.thumbnailUrl || attachment.media.url} alt="" />
              ) : (
                <ChatIcon name={attachment.kind === "video" ? "video" : attachment.kind === "memo" ? "microphone" : "image"} />
              )}
              <span className="composer-attachment__title">{kindTitle(attachment)}</span>
              <span className="composer-attachment__detail muted">{kindDetail(attachment)}</span>
              <IconButton label={t("Anhang entfernen", "Remove attachment", "Quitar adjunto")} onClick={() => composer.remove(attachment)}>
                <ChatIcon name="close" />
              </IconButton>
            </li>
          ))}
        </ul>
      ) : null}
      <MarkupToolbar
        disabled={sending || recording}
        translate={t}
        onFormat={(format) => applyMarkupFormatToDraft(draft, field.current, format, setDraft)}
        after={
          dictation.supported ? (
            <button
              type="button"
              className="toolbar-button composer__dictation"
              aria-pressed={dictation.listening}
              disabled={sending || recording}
              onClick={dictation.toggle}
            >
              {dictation.listening ? t("Diktieren beenden", "Stop dictation", "Detener dictado") : t("Diktieren", "Dictate", "Dictar")}
            </button>
          ) : null
        }
      />
      {composer.failure ? (
        <p className="form-error composer__failure" role="alert">
          {readableFailure(composer.failure, t)}
        </p>
      ) : null}
      {dictation.error ? (
        <p className="form-error" role="alert">
          {dictation.error}
        </p>
      ) : null}
      {cutShort ? (
        <p className="form-error" role="alert">
          {t(
            `Eine Nachricht hat höchstens ${DRAFT_LIMIT} Zeichen; der Rest wurde nicht übernommen.`,
            `A message has at most ${DRAFT_LIMIT} characters; the rest was not added.`,
            `Un mensaje tiene como máximo ${DRAFT_LIMIT} caracteres; el resto no se ha añadido.`,
          )}
        </p>
      ) : null}
      {pasteNote ? (
        <p className="form-error" role="status">
          {pasteNote}
        </p>
      ) : null}
      {nearLimit ? (
        <p className="composer-counter muted" aria-live="polite">
          {draft.length} / {DRAFT_LIMIT}
        </p>
      ) : null}
      <ChatComposerForm
        className="composer"
        value={draft}
        onValueChange={changeDraft}
        onSend={send}
        canSubmit={hasContent && !attachmentBusy && !recording}
        disabled={recording}
        busy={sending}
        maxLength={DRAFT_LIMIT}
        inputRef={field}
        onPasteMedia={(files, refused) => setPasted({ conversationId: conversation.id, note: composer.attachPasted(files, refused) })}
        inputProps={{
          // A paste that does not fit is cut here, at the end of a whole character, so that the
          // field shows and sends exactly the text that was kept.
          onPaste: (event) => {
            const data = event.clipboardData;
            const pasted = typeof data?.getData === "function" ? data.getData("text/plain") : "";
            const input = event.currentTarget;
            const start = input.selectionStart ?? draft.length;
            const end = input.selectionEnd ?? start;
            const room = DRAFT_LIMIT - (draft.length - (end - start));
            if (pasted === "" || pasted.length <= room || sending || recording) return;
            event.preventDefault();
            const kept = cutToLimit(pasted, Math.max(0, room));
            const caret = start + kept.length;
            takeCut(`${draft.slice(0, start)}${kept}${draft.slice(end)}`);
            requestAnimationFrame(() => field.current?.setSelectionRange(caret, caret));
          },
          "aria-label": t("Nachricht", "Message", "Mensaje"),
          placeholder: t("Nachricht schreiben …", "Write a message…", "Escribe un mensaje…"),
          title: t("Bilder und Videos mit Strg+V einfügen", "Paste images and videos with Ctrl+V", "Pega imágenes y vídeos con Ctrl+V"),
        }}
        beforeInput={
          <IconButton
            label={t("Bild oder Video anhängen", "Attach image or video", "Adjuntar imagen o vídeo")}
            disabled={attachmentBusy || attachments.length >= MAX_ATTACHMENTS}
            onClick={(event) => void keepingFocus(event.currentTarget, composer.attachPicked)}
          >
            <ChatIcon name="attach" />
          </IconButton>
        }
      >
        <IconButton
          label={
            recording
              ? t("Aufnahme beenden", "Stop recording", "Detener grabación")
              : t("Sprachmemo aufnehmen", "Record voice memo", "Grabar nota de voz")
          }
          aria-pressed={recording}
          disabled={composer.microphoneOpening || attachmentBusy || (!recording && attachments.length >= MAX_ATTACHMENTS)}
          onClick={() => {
            dictation.stop();
            void composer.toggleRecording();
          }}
        >
          <ChatIcon name={recording ? "stop" : "microphone"} />
        </IconButton>
        <EmojiMenu
          closeKey={conversation.id}
          onChoose={(emoji) => {
            const next = cutToLimit(`${draft}${emoji}`, DRAFT_LIMIT);
            if (draft.length + emoji.length > DRAFT_LIMIT) takeCut(next);
            else changeDraft(next);
            // Typing goes on where it was.
            field.current?.focus();
          }}
        />
        <button
          type="submit"
          className="icon-button icon-button--primary composer__send"
          aria-label={t("Nachricht senden", "Send message", "Enviar mensaje")}
          title={t("Nachricht senden", "Send message", "Enviar mensaje")}
          disabled={!hasContent || sending || attachmentBusy || recording}
        >
          <ChatIcon name="send" />
        </button>
      </ChatComposerForm>
    </div>
  );
}
