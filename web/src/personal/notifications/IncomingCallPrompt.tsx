import { useLocale } from "../../shared/locale";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { isVideoNotification } from "./notificationModel";
import type { PersonalNotification } from "./notificationModel";

export interface IncomingCallPromptProps {
  notification: PersonalNotification;
  busy: boolean;
  error: string;
  onAccept: () => void;
  onDecline: () => void;
  onLater: () => void;
}

export function IncomingCallPrompt({ notification, busy, error, onAccept, onDecline, onLater }: IncomingCallPromptProps) {
  const { t } = useLocale();
  const caption = t("Eingehender Anruf", "Incoming call", "Llamada entrante");
  // It opens while the user may be typing: focus goes to the prompt itself, so that a blank or
  // Enter meant for the message declines nothing. Escape puts the call off, as "Später" does.
  return (
    <ModalDialog
      unasked
      className="incoming-call-prompt"
      aria-label={caption}
      data-tavelo-call-offer={notification.offerId}
      onEscape={onLater}
    >
      <div className="incoming-call-prompt__card">
        <div className="incoming-call-avatar" aria-hidden="true">
          {isVideoNotification(notification) ? "🎥" : "📞"}
        </div>
        <p className="incoming-call-caption">{caption}</p>
        <h2>{notification.producerPseudo || notification.title}</h2>
        <p className="muted">{notification.body}</p>
        {error ? <p className="inline-error">{error}</p> : null}
        <div className="incoming-call-actions">
          <button type="button" className="secondary-button" disabled={busy} onClick={onDecline}>
            {t("Ablehnen", "Decline", "Rechazar")}
          </button>
          <button type="button" className="primary-button" disabled={busy} onClick={onAccept}>
            {t("Annehmen", "Accept", "Aceptar")}
          </button>
          <button type="button" className="ghost-button" onClick={onLater}>
            {t("Später", "Later", "Más tarde")}
          </button>
        </div>
      </div>
    </ModalDialog>
  );
}
