import { useId, useState } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import { IconButton } from "../../shared/ui/IconButton";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";

export interface PairingDialogProps {
  producerId: string;
  challengeId: string;
  onClose: () => void;
}

// Links a messaging profile from a pairing link.
export function PairingDialog({ producerId, challengeId, onClose }: PairingDialogProps) {
  const { t } = useLocale();
  const api = usePersonalApi();
  const { refreshSession } = useDesktopAuth();
  const titleId = useId();
  const [linking, setLinking] = useState(false);
  const [error, setError] = useState("");
  const title = t("Nachrichtenprofil verknüpfen", "Link messaging profile", "Vincular perfil de mensajes");

  const link = async () => {
    setLinking(true);
    setError("");
    try {
      const answer = await api.redeemProducerPairingChallenge(producerId, challengeId);
      if (answer.success !== true) {
        throw new Error(
          answer.message ||
            t(
              "Das Nachrichtenprofil konnte nicht verknüpft werden.",
              "The messaging profile could not be linked.",
              "No se pudo vincular el perfil de mensajes.",
            ),
        );
      }
    } catch (failure) {
      setError(readableFailure(failure, t));
      setLinking(false);
      return;
    }
    // The challenge is spent now; a failed refresh must not invite a second redemption.
    await refreshSession().catch(() => {});
    onClose();
  };

  return (
    <ModalDialog
      backdrop
      unasked
      className="tavelo-modal producer-pairing-modal"
      aria-labelledby={titleId}
      onEscape={() => {
        if (!linking) onClose();
      }}
    >
      <header className="tavelo-modal__header">
        <div>
          <p className="tavelo-modal__caption">KLAD · Tavelo</p>
          <h2 id={titleId}>{title}</h2>
        </div>
        <IconButton label={t("Schließen", "Close", "Cerrar")} disabled={linking} onClick={onClose}>
          ×
        </IconButton>
      </header>
      <p>
        {t(
          "Diese bestätigte Anfrage verbindet dein Tavelo-Konto mit dem angeforderten KLAD-Nachrichtenprofil.",
          "This verified request links your Tavelo account to the requested KLAD messaging profile.",
          "Esta solicitud verificada vincula tu cuenta de Tavelo con el perfil de mensajes de KLAD solicitado.",
        )}
      </p>
      {error ? (
        <p className="form-error" role="alert">
          {error}
        </p>
      ) : null}
      <footer className="tavelo-modal__actions">
        <button type="button" className="secondary-button" disabled={linking} onClick={onClose}>
          {t("Abbrechen", "Cancel", "Cancelar")}
        </button>
        <button type="button" className="primary-button" disabled={linking} onClick={() => void link()}>
          {linking ? t("Wird verknüpft …", "Linking…", "Vinculando…") : title}
        </button>
      </footer>
    </ModalDialog>
  );
}
