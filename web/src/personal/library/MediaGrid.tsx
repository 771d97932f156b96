import { useLocale } from "../../shared/locale";
import type { LibraryItem } from "../../shared/personalApi/records";
import { MediaPicture } from "./MediaPicture";

export interface MediaGridProps {
  items: LibraryItem[];
  selectedId: string | undefined;
  onSelect: (item: LibraryItem) => void;
  onUpload: () => void;
}

const inReview = (item: LibraryItem) => item.status === "Wird verarbeitet";

export function MediaGrid({ items, selectedId, onSelect, onUpload }: MediaGridProps) {
  const { t } = useLocale();
  if (items.length === 0) {
    return (
      <div className="library-empty">
        <h2>{t("Keine passenden Medien", "No matching media", "No hay medios coincidentes")}</h2>
        <p className="muted">
          {t(
            "Ändere den Filter oder lade ein neues Medium hoch.",
            "Change the filter or upload new media.",
            "Cambia el filtro o sube un medio nuevo.",
          )}
        </p>
        <button type="button" className="primary-button" onClick={onUpload}>
          {t("Medien hochladen", "Upload media", "Subir medios")}
        </button>
      </div>
    );
  }
  return (
    <div className="media-grid">
      {items.map((item) => {
        const selected = item.id === selectedId;
        return (
          <button
            key={item.id}
            type="button"
            className="media-card"
            data-selected={selected ? "true" : "false"}
            onClick={() => onSelect(item)}
          >
            <span className="media-card__picture">
              <MediaPicture url={item.url} />
              {selected ? (
                <span className="media-card__check" aria-hidden="true">
                  ✓
                </span>
              ) : null}
              <span className="media-kind">{item.kind === "video" ? `▶ ${item.duration ?? ""}`.trim() : "JPG"}</span>
              {inReview(item) ? <span className="media-processing">0 %</span> : null}
            </span>
            <span className="media-card__name">{item.name}</span>
            <span className="media-card__meta muted">
              <span>{item.size}</span>
              <span className="media-card__separator" aria-hidden="true" />
              <span>{item.uploadedAt}</span>
            </span>
          </button>
        );
      })}
    </div>
  );
}

export function UploadQueue({ items }: { items: LibraryItem[] }) {
  const { t } = useLocale();
  const queued = items.filter(inReview);
  if (queued.length === 0) return null;
  return (
    <section className="upload-queue" aria-label={t("Upload in Fortschritt", "Upload in progress", "Subida en curso")}>
      <h2 className="upload-queue__title">
        {t("Upload in Fortschritt", "Upload in progress", "Subida en curso")} <span className="muted">{queued.length}</span>
      </h2>
      {queued.map((item) => (
        <div key={item.id} className="upload-queue__row">
          <MediaPicture url={item.url} />
          <span className="upload-queue__name">{item.name}</span>
          <span className="muted">{`${t("Wird verarbeitet (", "Processing (", "Procesando (")}0 %)`}</span>
          <span className="upload-queue__bar" aria-hidden="true">
            <span className="upload-queue__fill" />
          </span>
          <span className="muted">{item.size}</span>
        </div>
      ))}
    </section>
  );
}
