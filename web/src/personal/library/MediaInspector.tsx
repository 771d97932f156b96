import { useLocale } from "../../shared/locale";
import type { LibraryItem } from "../../shared/personalApi/records";
import { IconButton } from "../../shared/ui/IconButton";
import { MediaPicture } from "./MediaPicture";

export interface MediaInspectorProps {
  item: LibraryItem;
  // An action on this item runs: its buttons wait for it.
  busy?: boolean;
  onClose: () => void;
  onRename: () => void;
  onPostToChannel: () => void;
  onSendToChat: () => void;
  onDelete: () => void;
}

// Items synchronised from a messaging profile belong to that profile: only own uploads are
// posted to channels or deleted here.
export function isOwnUpload(item: LibraryItem): boolean {
  return item.sourceType === "tavelo-upload";
}

export function isDeletable(item: LibraryItem): boolean {
  return item.sourceType === undefined || item.sourceType === "tavelo-upload";
}

export function MediaInspector({ item, busy = false, onClose, onRename, onPostToChannel, onSendToChat, onDelete }: MediaInspectorProps) {
  const { t } = useLocale();
  const status = item.status === "Verfügbar" ? t("Verfügbar", "Available", "Disponible") : t("Wird verarbeitet", "Processing", "Procesando");
  return (
    <div className="media-inspector">
      <header className="media-inspector__header">
        <h2>Details</h2>
        <IconButton label={t("Details schließen", "Close details", "Cerrar detalles")} onClick={onClose}>
          ×
        </IconButton>
      </header>
      <div className="media-inspector__preview">
        <MediaPicture url={item.url} />
      </div>
      <div className="media-inspector__title">
        <strong>{item.name}</strong>
        <span className="muted">{item.kind === "video" ? t("Video", "Video", "Vídeo") : t("Bild", "Image", "Imagen")}</span>
      </div>
      <button type="button" className="secondary-button" disabled={busy} onClick={onRename}>
        {t("Name bearbeiten", "Edit name", "Editar nombre")}
      </button>
      <dl className="media-inspector__properties">
        <dt>{t("Größe", "Size", "Tamaño")}</dt>
        <dd>{item.size}</dd>
        <dt>{t("Hochgeladen", "Uploaded", "Subido")}</dt>
        <dd>{item.uploadedAt}</dd>
        <dt>Status</dt>
        <dd>{status}</dd>
      </dl>
      <section className="media-inspector__usage" aria-label={t("Verwendung", "Usage", "Uso")}>
        <h3>{t("Verwendung", "Usage", "Uso")}</h3>
        <p>
          <strong>{`${item.usedInChats} Chats`}</strong>{" "}
          <span className="muted">{t("Verknüpfte Unterhaltungen", "Linked conversations", "Conversaciones vinculadas")}</span>
        </p>
        <p>
          <strong>{`${item.usedInChannels} Channels`}</strong>{" "}
          <span className="muted">{t("Veröffentlichte Beiträge", "Published posts", "Publicaciones")}</span>
        </p>
      </section>
      <div className="media-inspector__actions">
        <button type="button" className="secondary-button" disabled={busy || !isOwnUpload(item)} onClick={onPostToChannel}>
          {t("In Channel posten", "Post to channel", "Publicar en canal")}
        </button>
        <button type="button" className="secondary-button" disabled={busy} onClick={onSendToChat}>
          {t("Im Chat senden", "Send in chat", "Enviar en chat")}
        </button>
        {/* A video's url is its poster picture; the download is the media itself. */}
        <a className="secondary-button" href={item.mediaUrl || item.url} download={item.name}>
          {t("Herunterladen", "Download", "Descargar")}
        </a>
        {isDeletable(item) ? (
          <button type="button" className="danger-button" disabled={busy} onClick={onDelete}>
            {t("Löschen", "Delete", "Eliminar")}
          </button>
        ) : null}
      </div>
    </div>
  );
}
