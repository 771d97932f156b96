import { useId, useState } from "react";
import type { FormEvent } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { IconButton } from "../../shared/ui/IconButton";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { DESCRIPTION_LIMIT, NAME_LIMIT } from "./channelModel";
import { ChannelIcon } from "./icons";

export interface CreateChannelDialogProps {
  onCreate: (name: string, description: string) => Promise<void>;
  onClose: () => void;
}

export function CreateChannelDialog({ onCreate, onClose }: CreateChannelDialogProps) {
  const { t } = useLocale();
  const titleId = useId();
  const nameId = useId();
  const descriptionId = useId();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");
  const characters = t("Zeichen", "characters", "caracteres");

  const close = () => {
    if (!creating) onClose();
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (name.trim() === "" || creating) return;
    setCreating(true);
    setError("");
    try {
      await onCreate(name, description);
      onClose();
    } catch (failure) {
      setError(readableFailure(failure, t));
      setCreating(false);
    }
  };

  return (
    <ModalDialog
      as="form"
      backdrop
      onBackdropPress={close}
      className="tavelo-modal channel-create-modal"
      aria-labelledby={titleId}
      onEscape={close}
      onSubmit={(event) => void submit(event)}
    >
      <header className="tavelo-modal__header">
        <div>
          <p className="tavelo-modal__caption">Tavelo Channel</p>
          <h2 id={titleId}>{t("Channel erstellen", "Create channel", "Crear canal")}</h2>
        </div>
        <IconButton label={t("Dialog schließen", "Close dialog", "Cerrar diálogo")} disabled={creating} onClick={close}>
          <ChannelIcon name="close" />
        </IconButton>
      </header>
      <p>
        {t(
          "Erstelle einen eigenen Channel für Beiträge, Bilder und spätere Veröffentlichungen.",
          "Create your own channel for posts, images, and future publishing.",
          "Crea tu propio canal para publicaciones, imágenes y futuras difusiones.",
        )}
      </p>
      <div className="form-field">
        <label className="form-field__label" htmlFor={nameId}>
          {t("Channel-Name", "Channel name", "Nombre del canal")}
        </label>
        <input
          id={nameId}
          className="form-field__control"
          required
          autoFocus
          maxLength={NAME_LIMIT}
          placeholder={t("Zum Beispiel: Neuigkeiten", "For example: News", "Por ejemplo: Novedades")}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <span className="form-field__hint">
          {name.length} / {NAME_LIMIT} {characters}
        </span>
      </div>
      <div className="form-field">
        <label className="form-field__label" htmlFor={descriptionId}>
          {t("Beschreibung", "Description", "Descripción")}
        </label>
        <textarea
          id={descriptionId}
          className="form-field__control"
          maxLength={DESCRIPTION_LIMIT}
          placeholder={t(
            "Worum geht es in diesem Channel?",
            "What is this channel about?",
            "¿De qué trata este canal?",
          )}
          value={description}
          onChange={(event) => setDescription(event.target.value)}
        />
        <span className="form-field__hint">
          {description.length} / {DESCRIPTION_LIMIT} {characters}
        </span>
      </div>
      {error ? (
        <p className="channel-create-error form-error" role="alert">
          {error}
        </p>
      ) : null}
      <footer className="tavelo-modal__actions">
        <button type="button" className="secondary-button" disabled={creating} onClick={close}>
          {t("Abbrechen", "Cancel", "Cancelar")}
        </button>
        <button type="submit" className="primary-button" disabled={name.trim() === "" || creating}>
          {creating
            ? t("Wird erstellt …", "Creating…", "Creando…")
            : t("Channel erstellen", "Create channel", "Crear canal")}
        </button>
      </footer>
    </ModalDialog>
  );
}
