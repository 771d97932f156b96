import { useState } from "react";
import type { Ref } from "react";

import { useLocale } from "../../shared/locale";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { Avatar } from "../../shared/ui/Avatar";
import { IconButton } from "../../shared/ui/IconButton";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { mediaKindOf, previewPictureOf } from "./conversationModel";
import type { SharedMediaItem } from "./conversationModel";
import { MessageMedia } from "./MessageRow";
import { mediaErrorText } from "./useOpenConversation";
import type { MessageActions } from "./MessageRow";

export type ConversationAction = "archive" | "mute" | "block" | "report" | "delete";

export interface SharedMediaState {
  items: SharedMediaItem[];
  mediaError: string;
  mediaReady: boolean;
  hasOlder: boolean;
  loadingOlder: boolean;
  loadMore: () => void;
}

function useMediaLabel() {
  const { t } = useLocale();
  return (item: SharedMediaItem) => {
    if (item.media.title) return item.media.title;
    const kind = mediaKindOf(item.media);
    if (kind === "audio") return t("Sprachnachricht", "Voice message", "Mensaje de voz");
    return kind === "video" ? "Video" : t("Bild", "Image", "Imagen");
  };
}

function MediaTile({ item, onOpen }: { item: SharedMediaItem; onOpen: (from: HTMLElement) => void }) {
  const { t } = useLocale();
  const labelOf = useMediaLabel();
  const [broken, setBroken] = useState(false);
  const label = labelOf(item);
  const picture = previewPictureOf(item.media);
  const locked = item.media.locked ? t(" (gesperrt)", " (locked)", " (bloqueado)") : "";
  const kindIcon = { audio: "♪", video: "▶", image: "▣" }[mediaKindOf(item.media)];
  return (
    <button
      type="button"
      className="shared-media-tile"
      aria-label={t(`${label}${locked} anzeigen`, `View ${label}${locked}`, `Ver ${label}${locked}`)}
      onClick={(event) => onOpen(event.currentTarget)}
    >
      {picture && !broken ? (
        <img src={picture} alt="" loading="lazy" onError={() => setBroken(true)} />
      ) : (
        <span className="shared-media-tile__icon" aria-hidden="true">{kindIcon}</span>
      )}
      <span className="shared-media-tile__label">{label}</span>
    </button>
  );
}

function SharedMediaStatus({ media }: { media: SharedMediaState }) {
  const { t } = useLocale();
  let text: string;
  if (media.mediaError && !media.mediaReady) {
    text = t("Medien konnten nicht geladen werden.", "Media could not be loaded.", "No se pudieron cargar los medios.");
  } else if (!media.mediaReady) {
    text = t("Medien werden geladen …", "Loading media…", "Cargando medios…");
  } else if (media.hasOlder) {
    text = t(
      "In den bisher geladenen Nachrichten sind keine Medien.",
      "No media in the messages loaded so far.",
      "No hay medios en los mensajes cargados hasta ahora.",
    );
  } else {
    text = t(
      "In dieser Unterhaltung wurden noch keine Medien geteilt.",
      "No media has been shared in this conversation yet.",
      "Aún no se han compartido medios en esta conversación.",
    );
  }
  return <p className="muted shared-media__status">{text}</p>;
}

export interface SharedMediaDialogProps {
  media: SharedMediaState;
  openKey: string | null;
  onOpenKey: (key: string | null) => void;
  onClose: () => void;
  notices: { error: string; notice: string };
  actions: MessageActions;
}

export function SharedMediaDialog({ media, openKey, onOpenKey, onClose, notices, actions }: SharedMediaDialogProps) {
  const { t, languageTag } = useLocale();
  const item = openKey === null ? null : media.items.find((candidate) => candidate.key === openKey);
  const n = media.items.length;
  const moreLabel = media.loadingOlder
    ? t("Ältere Nachrichten werden durchsucht …", "Searching older messages…", "Buscando mensajes anteriores…")
    : media.mediaError
      ? t("Erneut versuchen", "Try again", "Reintentar")
      : t("Weitere Medien laden", "Load more media", "Cargar más medios");
  return (
    <ModalDialog
      backdrop
      className="tavelo-modal shared-media-dialog"
      aria-label={t("Geteilte Medien", "Shared media", "Medios compartidos")}
      onEscape={onClose}
    >
      <header className="tavelo-modal__header">
        <h2>{t("Geteilte Medien", "Shared media", "Medios compartidos")}</h2>
        <IconButton label={t("Medienübersicht schließen", "Close media overview", "Cerrar vista de medios")} onClick={onClose}>
          ×
        </IconButton>
      </header>
      {openKey === null ? (
        <>
          {n > 0 ? (
            <p>
              {t(`${n} Medien`, `${n} media item${n === 1 ? "" : "s"}`, `${n} medios`)}
              {media.hasOlder ? t(" in den bisher geladenen Nachrichten", " in the messages loaded so far", " en los mensajes cargados hasta ahora") : ""}
            </p>
          ) : (
            <SharedMediaStatus media={media} />
          )}
          <div className="shared-media-grid">
            {media.items.map((entry) => (
              <MediaTile key={entry.key} item={entry} onOpen={() => onOpenKey(entry.key)} />
            ))}
          </div>
          {media.hasOlder || media.mediaError ? (
            <button type="button" className="secondary-button" disabled={media.loadingOlder} onClick={media.loadMore}>
              {moreLabel}
            </button>
          ) : null}
        </>
      ) : (
        <>
          <button type="button" className="text-button" onClick={() => onOpenKey(null)}>
            {t("Zur Übersicht", "Back to overview", "Volver a la vista general")}
          </button>
          {item ? (
            <figure className="shared-media-dialog__item">
              <MessageMedia message={item.message} media={item.media} actions={actions} fullSize />
              <figcaption>
                {item.message.direction === "outgoing" ? t("Gesendet", "Sent", "Enviado") : t("Empfangen", "Received", "Recibido")}
                {" · "}
                {new Date(item.message.sentAtUtc).toLocaleString(languageTag)}
              </figcaption>
            </figure>
          ) : (
            <p>{t("Dieses Medium ist nicht mehr verfügbar.", "This media is no longer available.", "Este medio ya no está disponible.")}</p>
          )}
        </>
      )}
      {media.mediaError ? <p className="form-error">{mediaErrorText(media.mediaError, t)}</p> : null}
      {notices.error ? <p className="form-error">{notices.error}</p> : null}
      {notices.notice ? <p className="form-notice">{notices.notice}</p> : null}
    </ModalDialog>
  );
}

export interface ConversationInspectorProps {
  conversation: ConversationSummary;
  media: SharedMediaState;
  error: string;
  notice: string;
  noticeRef?: Ref<HTMLParagraphElement>;
  onAction: (action: ConversationAction) => void;
  // An action runs: its buttons wait for it.
  actionBusy?: boolean;
  onOpenMedia: (key: string | null, opener: HTMLElement) => void;
  notes: string;
  onNotesChange: (notes: string) => void;
  onClose: () => void;
}

export function ConversationInspector({
  conversation,
  media,
  error,
  notice,
  noticeRef,
  onAction,
  actionBusy = false,
  onOpenMedia,
  notes,
  onNotesChange,
  onClose,
}: ConversationInspectorProps) {
  const { t } = useLocale();

  return (
    <div className="conversation-inspector">
      <header className="conversation-inspector__header">
        <IconButton label={t("Informationen schließen", "Close information", "Cerrar información")} onClick={onClose}>
          ×
        </IconButton>
        <h2>{t("Unterhaltung", "Conversation", "Conversación")}</h2>
      </header>
      <div className="conversation-inspector__identity">
        <Avatar name={conversation.displayName} src={conversation.avatarUrl || undefined} size="large" presence={conversation.presence} />
        <strong>{conversation.displayName}</strong>
        <span className="muted">{t("Tavelo-Kontakt", "Tavelo contact", "Contacto de Tavelo")}</span>
      </div>
      <label className="conversation-inspector__notes">
        {t("Notizen", "Notes", "Notas")}
        <textarea
          aria-label={t("Notizen zur Unterhaltung", "Conversation notes", "Notas de la conversación")}
          value={notes}
          onChange={(event) => onNotesChange(event.target.value)}
        />
      </label>
      <section className="shared-media" aria-label={t("Geteilte Medien", "Shared media", "Medios compartidos")}>
        <h3>{t("Geteilte Medien", "Shared media", "Medios compartidos")}</h3>
        {media.items.length === 0 ? (
          <SharedMediaStatus media={media} />
        ) : (
          <>
            <div className="shared-media-grid">
              {media.items.slice(0, 4).map((item) => (
                <MediaTile key={item.key} item={item} onOpen={(from) => onOpenMedia(item.key, from)} />
              ))}
            </div>
            <button type="button" className="text-button" onClick={(event) => onOpenMedia(null, event.currentTarget)}>
              {t("Alle anzeigen", "View all", "Ver todo")}
            </button>
          </>
        )}
      </section>
      <div className="conversation-inspector__actions">
        {notice ? (
          <p ref={noticeRef} className="form-notice" role="status" tabIndex={-1}>
            {notice}
          </p>
        ) : null}
        {error ? <p className="form-error">{error}</p> : null}
        <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => onAction("archive")}>
          {conversation.archived
            ? t("Aus Archiv wiederherstellen", "Restore from archive", "Restaurar del archivo")
            : t("Unterhaltung archivieren", "Archive conversation", "Archivar conversación")}
        </button>
        <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => onAction("mute")}>
          {conversation.muted
            ? t("Benachrichtigungen aktivieren", "Enable notifications", "Activar notificaciones")
            : t("Benachrichtigungen stummschalten", "Mute notifications", "Silenciar notificaciones")}
        </button>
        <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => onAction("block")}>
          {conversation.blocked
            ? t("Kontakt entsperren", "Unblock contact", "Desbloquear contacto")
            : t("Kontakt blockieren", "Block contact", "Bloquear contacto")}
        </button>
        <button type="button" className="secondary-button" disabled={actionBusy} onClick={() => onAction("report")}>
          {t("Unterhaltung melden", "Report conversation", "Denunciar conversación")}
        </button>
        <button type="button" className="danger-button" disabled={actionBusy} onClick={() => onAction("delete")}>
          {t("Unterhaltung löschen", "Delete conversation", "Eliminar conversación")}
        </button>
      </div>
    </div>
  );
}
