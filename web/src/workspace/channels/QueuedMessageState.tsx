// The last failure of a queued channel message in words the user can act on: the service's
// own reason for a refusal, a waiting note for a lost session, the cause of a transport
// failure. The raw text stays in the queue entry for the log.
import { useLocale } from "../../shared/locale";
import { transportCause, transportFailureSentence } from "../../shared/transportFailure";
import type { LocaleContextValue } from "../../shared/locale";
import { failureDetail, sendFailureKind } from "../workspaceFailures";
import type { OutboxEntry } from "../workspaceStore";

export function queuedFailureText(lastError: string, t: LocaleContextValue["t"]): string {
  if (!lastError) return "";
  switch (sendFailureKind(lastError)) {
    case "conflict":
      return failureDetail(lastError);
    case "session":
      return t(
        "Die Anmeldung ist abgelaufen. Die Nachricht wird nach der nächsten Anmeldung gesendet.",
        "You are no longer signed in. The message will be sent after you sign in again.",
        "La sesión ha caducado. El mensaje se enviará cuando vuelvas a iniciar sesión.",
      );
    case "service":
      return lastError.startsWith("[workspace-http-status:429]")
        ? failureDetail(lastError)
        : t(
            "Der Dienst antwortet gerade nicht. Die Nachricht wird automatisch erneut gesendet.",
            "The service is not answering right now. The message will be sent again automatically.",
            "El servicio no responde en este momento. El mensaje se reenviará automáticamente.",
          );
    default: {
      const cause = transportCause(lastError);
      if (cause !== null && cause !== "no-connection") {
        return `${transportFailureSentence(lastError, t)} ${t(
          "Die Nachricht wird automatisch erneut gesendet.",
          "The message will be sent again automatically.",
          "El mensaje se reenviará automáticamente.",
        )}`;
      }
      return t(
        "Keine Verbindung. Die Nachricht wird gesendet, sobald die Verbindung wieder besteht.",
        "No connection. The message will be sent once the connection is back.",
        "Sin conexión. El mensaje se enviará en cuanto vuelva la conexión.",
      );
    }
  }
}

export function QueuedMessageState({ entry }: { entry: OutboxEntry }) {
  const { t } = useLocale();
  const text = queuedFailureText(entry.lastError, t);
  return text ? <p className="muted">{text}</p> : null;
}
