import { useId } from "react";

import { useLocale } from "../../shared/locale";
import { IconButton } from "../../shared/ui/IconButton";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { ChannelIcon } from "./icons";
import type { AccessDialogState } from "./useChannelScreen";

export interface ChannelAccessDialogProps {
  access: AccessDialogState;
  busy: boolean;
  onToggle: (userId: string) => void;
  onSave: () => void;
  onClose: () => void;
}

export function ChannelAccessDialog({ access, busy, onToggle, onSave, onClose }: ChannelAccessDialogProps) {
  const { t } = useLocale();
  const titleId = useId();
  const cancel = t("Abbrechen", "Cancel", "Cancelar");
  const close = () => {
    if (!busy) onClose();
  };

  return (
    <ModalDialog
      backdrop
      className="tavelo-modal channel-access-modal"
      aria-labelledby={titleId}
      onEscape={close}
      onBackdropPress={close}
    >
      <header className="tavelo-modal__header">
        <div>
          <p className="tavelo-modal__caption">Tavelo Channel</p>
          <h2 id={titleId}>{t("Channel-Zugriff", "Channel access", "Acceso al canal")}</h2>
        </div>
        <IconButton label={t("Dialog schließen", "Close dialog", "Cerrar diálogo")} disabled={busy} onClick={onClose}>
          <ChannelIcon name="close" />
        </IconButton>
      </header>
      <p>
        {t(
          "Nur bestehende Tavelo-Kontakte können ausgewählt werden.",
          "Only existing Tavelo contacts can be selected.",
          "Solo se pueden seleccionar contactos existentes de Tavelo.",
        )}
      </p>
      {access.contacts.length === 0 ? (
        <p className="muted">{t("Keine geeigneten Kontakte.", "No eligible contacts.", "No hay contactos aptos.")}</p>
      ) : (
        <ul className="channel-access-list">
          {access.contacts.map((contact) => (
            <li key={contact.userId}>
              <label className="channel-access-row">
                <input
                  type="checkbox"
                  checked={access.selected.has(contact.userId)}
                  disabled={busy}
                  onChange={() => onToggle(contact.userId)}
                />
                <span className="channel-access-row__avatar">
                  {contact.avatarUrl ? <img src={contact.avatarUrl} alt="" /> : <ChannelIcon name="person" />}
                </span>
                <span className="channel-access-row__name">{contact.displayName}</span>
                <span className="channel-access-row__handle muted">@{contact.handle}</span>
              </label>
            </li>
          ))}
        </ul>
      )}
      <footer className="tavelo-modal__actions">
        <button type="button" className="secondary-button" disabled={busy} onClick={onClose}>
          {cancel}
        </button>
        <button type="button" className="primary-button" disabled={busy} onClick={onSave}>
          {t("Zugriff speichern", "Save access", "Guardar acceso")}
        </button>
      </footer>
    </ModalDialog>
  );
}
