import { useRef, useState } from "react";

import { useLocale } from "../../shared/locale";
import type { MediaItem, MessageView } from "../../shared/personalApi/records";
import { MessageMarkup } from "../../shared/markup";
import { isOutboxEntry, mediaKindOf, previewPictureOf, repliedSenderName } from "./conversationModel";
import { MediaElement } from "../../shared/media/MediaElement";
import { cutText } from "../../shared/longText";
import { transportFailureSentence } from "../../shared/transportFailure";
import type { LocaleContextValue } from "../../shared/locale";

// A transport failure names its cause and that the message waits; the service's own refusal
// is shown as it is.
function deliveryFailureText(error: string, t: LocaleContextValue["t"]): string {
  const cause = transportFailureSentence(error, t);
  if (cause === null) return error;
  return `${cause} ${t("Die Nachricht bleibt zum Wiederholen gespeichert.", "The message is kept for retry.", "El mensaje se guarda para reintentarlo.")}`;
}

export const QUICK_REACTIONS = ["❤️", "👍", "😂"] as const;

export interface MessageActions {
  onReply: (message: MessageView) => void;
  onReact: (message: MessageView, emoji: string) => void;
  onEdit: (message: MessageView) => void;
  onDelete: (message: MessageView, forEveryone: boolean) => void;
  onBuy: (message: MessageView, media: MediaItem) => void;
  // A purchase of this item runs.
  isBuying?: (message: MessageView, media: MediaItem) => boolean;
  onShowReply: (messageId: string) => void;
  onOpenMedia: (message: MessageView, media: MediaItem, opener: HTMLElement) => void;
  onRetry?: (message: MessageView) => void;
  onDiscard?: (message: MessageView) => void;
}

export interface MessageMediaProps {
  message: MessageView;
  media: MediaItem;
  actions: MessageActions;
  // The full-size viewer shows the picture itself, not its preview.
  fullSize?: boolean;
}

interface DrawnBox {
  width: number;
  height: number;
}

function drawnBox(picture: HTMLImageElement | null): DrawnBox | null {
  return picture?.complete && picture.naturalWidth > 0 ? { width: picture.offsetWidth, height: picture.offsetHeight } : null;
}

export function MessageMedia({ message, media, actions, fullSize = false }: MessageMediaProps) {
  const { t, languageTag } = useLocale();
  // The address that failed to load: a bought item's picture is another one and is tried.
  const [brokenUrl, setBrokenUrl] = useState("");
  const loadable = (url: string) => (url === brokenUrl ? "" : url);
  const lockedPreview = useRef<HTMLImageElement>(null);
  // The locked preview's box when the user buys: the bought picture takes that place until it
  // has loaded, so the row neither shrinks nor moves the messages around it meanwhile.
  const [boughtBox, setBoughtBox] = useState<DrawnBox | null>(null);
  if (message.isDeleted || !media.exists) {
    return (
      <p className="message-media message-media--gone">
        {t("Medium ist nicht mehr verfügbar.", "Media is no longer available.", "El medio ya no está disponible.")}
      </p>
    );
  }
  const picture = previewPictureOf(media);
  if (media.locked) {
    const cents = media.priceCoinCents ?? 0;
    const price = (cents / 100).toLocaleString(languageTag);
    return (
      <div className="message-media message-media--locked">
        {loadable(picture) ? (
          <img
            ref={lockedPreview}
            src={picture}
            alt={t("Gesperrte Medienvorschau", "Locked media preview", "Vista previa bloqueada")}
            onError={() => setBrokenUrl(picture)}
          />
        ) : (
          <span className="message-media__icon" aria-hidden="true">🔒</span>
        )}
        <button
          type="button"
          className="secondary-button"
          disabled={actions.isBuying?.(message, media) === true}
          onClick={() => {
            setBoughtBox(drawnBox(lockedPreview.current));
            actions.onBuy(message, media);
          }}
        >
          {cents > 0
            ? t(`Für ${price} Coins öffnen`, `Open for ${price} coins`, `Abrir por ${price} monedas`)
            : t("Medium öffnen", "Open media", "Abrir medio")}
        </button>
      </div>
    );
  }
  const kind = mediaKindOf(media);
  const pictureUrl = loadable(picture);
  const fullUrl = media.url || picture;
  const reserved = boughtBox && pictureUrl ? { width: boughtBox.width, height: boughtBox.height } : undefined;
  const fallback = <span className="muted">{t("Keine Vorschau verfügbar.", "No preview available.", "No hay vista previa disponible.")}</span>;
  return (
    <div className="message-media">
      {kind === "image" && fullSize ? (
        <MediaElement
          kind="image"
          url={loadable(fullUrl)}
          alt={media.title || t("Nachrichtenbild", "Message image", "Imagen del mensaje")}
          onError={() => setBrokenUrl(fullUrl)}
          fallback={fallback}
        />
      ) : kind === "image" ? (
        <button
          type="button"
          className="message-media__open"
          style={reserved}
          onClick={(event) => actions.onOpenMedia(message, media, event.currentTarget)}
        >
          {/* Loaded at once: the list draws only the rows near its view, and a lazy picture whose
              empty box lies above the list's top would wait for a scroll that never comes. */}
          <MediaElement
            kind="image"
            url={pictureUrl}
            alt={media.title || t("Nachrichtenbild", "Message image", "Imagen del mensaje")}
            onLoad={() => setBoughtBox(null)}
            onError={() => setBrokenUrl(picture)}
            fallback={fallback}
          />
        </button>
      ) : (
        <MediaElement kind={kind} url={media.url} poster={picture} fallback={fallback} />
      )}
      {media.title ? <span className="message-media__title">{media.title}</span> : null}
      {media.transcript ? <p className="message-media__transcript">{media.transcript}</p> : null}
    </div>
  );
}

export interface MessageRowProps {
  message: MessageView;
  userId?: string;
  pseudo?: string;
  // Who wrote an incoming message that names no sender.
  counterpartName?: string;
  actions: MessageActions;
}

export function MessageRow({ message, userId, pseudo, counterpartName, actions }: MessageRowProps) {
  const { t } = useLocale();
  const local = isOutboxEntry(message);
  // Sender and time name the message and every action on it: Tab through the list says whose
  // message an action is for.
  const sender =
    message.direction === "outgoing" ? t("Du", "You", "Tú") : message.senderName || counterpartName || t("Kontakt", "Contact", "Contacto");
  const label = message.timestamp ? `${sender}, ${message.timestamp}` : sender;
  const named = (action: string) => `${action}: ${label}`;
  return (
    <article
      className={`message-row message-row--${message.direction}`}
      data-direction={message.direction}
      data-message-id={message.id}
      aria-label={label}
      tabIndex={-1}
    >
      <div className="message-bubble">
        {message.replyTo ? (
          <button type="button" className="message-reply" onClick={() => actions.onShowReply(message.replyTo!.messageId)}>
            <strong>{repliedSenderName(message, userId, pseudo)}</strong>
            <span>{cutText(message.replyTo.body) || t("Mediennachricht", "Media message", "Mensaje multimedia")}</span>
          </button>
        ) : null}
        {message.media.map((media, index) => (
          <MessageMedia key={`${media.id}-${index}`} message={message} media={media} actions={actions} />
        ))}
        {message.media.length === 0 && message.attachment ? (
          <div className="message-attachment">
            <span>{message.attachment.name}</span> <span className="muted">{message.attachment.meta}</span>
          </div>
        ) : null}
        {message.isDeleted ? (
          <p className="message-bubble__deleted">{t("Nachricht wurde gelöscht.", "Message was deleted.", "El mensaje fue eliminado.")}</p>
        ) : (
          <MessageMarkup text={message.body} />
        )}
        {message.reactions.length > 0 ? (
          <div className="message-reactions">
            {message.reactions.map((emoji, index) => (
              <button
                key={`${emoji}-${index}`}
                type="button"
                className="message-reaction"
                aria-label={named(t(`Reaktion ${emoji} entfernen`, `Remove reaction ${emoji}`, `Quitar reacción ${emoji}`))}
                onClick={() => actions.onReact(message, emoji)}
              >
                {emoji}
              </button>
            ))}
          </div>
        ) : null}
        <span className="message-bubble__time">
          {message.timestamp}
          {message.isEdited ? ` · ${t("bearbeitet", "edited", "editado")}` : ""}
        </span>
      </div>
      {!local ? (
        <div className="message-actions">
          <button type="button" aria-label={named(t("Antworten", "Reply", "Responder"))} onClick={() => actions.onReply(message)}>
            {t("Antworten", "Reply", "Responder")}
          </button>
          {QUICK_REACTIONS.map((emoji) => (
            <button
              key={emoji}
              type="button"
              aria-label={named(t(`Mit ${emoji} reagieren`, `React with ${emoji}`, `Reaccionar con ${emoji}`))}
              onClick={() => actions.onReact(message, emoji)}
            >
              {emoji}
            </button>
          ))}
          {message.canEdit ? (
            <button type="button" aria-label={named(t("Bearbeiten", "Edit", "Editar"))} onClick={() => actions.onEdit(message)}>
              {t("Bearbeiten", "Edit", "Editar")}
            </button>
          ) : null}
          <button type="button" aria-label={named(t("Für mich löschen", "Delete for me", "Eliminar para mí"))} onClick={() => actions.onDelete(message, false)}>
            {t("Für mich löschen", "Delete for me", "Eliminar para mí")}
          </button>
          {message.canDeleteForEveryone ? (
            <button type="button" aria-label={named(t("Für alle löschen", "Delete for everyone", "Eliminar para todos"))} onClick={() => actions.onDelete(message, true)}>
              {t("Für alle löschen", "Delete for everyone", "Eliminar para todos")}
            </button>
          ) : null}
        </div>
      ) : null}
      {message.deliveryStatus === "sending" ? (
        <span className="message-row__delivery message-delivery-state">{t("Wird gesendet …", "Sending…", "Enviando…")}</span>
      ) : null}
      {message.deliveryStatus === "failed" ? (
        <div className="message-retry-row">
          <span className="message-row__delivery message-row__delivery--failed">
            {message.deliveryError ? deliveryFailureText(message.deliveryError, t) : t("Senden fehlgeschlagen", "Send failed", "Error al enviar")}
          </span>
          {actions.onRetry ? (
            <button type="button" aria-label={named(t("Wiederholen", "Retry", "Reintentar"))} onClick={() => actions.onRetry?.(message)}>
              {t("Wiederholen", "Retry", "Reintentar")}
            </button>
          ) : null}
          {actions.onDiscard ? (
            <button type="button" aria-label={named(t("Verwerfen", "Discard", "Descartar"))} onClick={() => actions.onDiscard?.(message)}>
              {t("Verwerfen", "Discard", "Descartar")}
            </button>
          ) : null}
        </div>
      ) : null}
    </article>
  );
}
