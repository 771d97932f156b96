import { useCallback, useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import type { ScopedRun } from "../../shared/async/taskScope";
import { useLocale } from "../../shared/locale";
import { readNotificationPermission, sendTestNotification } from "../../shared/desktop/notificationPermission";
import type { NotificationPermissionStatus } from "../../shared/desktop/notificationPermission";

export interface NotificationPermissionPanelProps {
  native: boolean;
}

export function NotificationPermissionPanel({ native }: NotificationPermissionPanelProps) {
  const { t } = useLocale();
  const [status, setStatus] = useState<NotificationPermissionStatus | null>(null);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  // One read or test at a time; a late answer after unmounting changes nothing.
  const { busy, run: start } = useSingleFlight(native);

  const run = useCallback(
    (step: (scoped: ScopedRun) => Promise<void>) =>
      start("permission", async (scoped) => {
        setError("");
        setNotice("");
        await step(scoped);
      }),
    [start],
  );

  const readFailed = t(
    "Der Mitteilungsstatus konnte nicht gelesen werden. Bitte erneut prüfen.",
    "Notification status could not be read. Please check again.",
    "No se pudo leer el estado de las notificaciones. Vuelve a comprobarlo.",
  );
  const testFailed = t(
    "Die Test-Mitteilung konnte nicht übergeben werden. Prüfe den Status erneut.",
    "The test notification could not be submitted. Check the status again.",
    "No se pudo enviar la notificación de prueba. Vuelve a comprobar el estado.",
  );
  const testSent = t(
    "Test-Mitteilung an das System übergeben. Nicht-stören und Systemeinstellungen können die Anzeige unterdrücken.",
    "Test notification submitted to the system. Do Not Disturb and system settings may suppress its display.",
    "Notificación de prueba enviada al sistema. No molestar y los ajustes del sistema pueden impedir que se muestre.",
  );
  const testBody = t(
    "Dies ist deine Test-Mitteilung.",
    "This is your test notification.",
    "Esta es tu notificación de prueba.",
  );

  const read = useCallback(
    (request: boolean) =>
      run(async (scoped) => {
        setStatus(null);
        try {
          const answer = await readNotificationPermission(native, request);
          if (scoped.isCurrent()) setStatus(answer);
        } catch {
          if (scoped.isCurrent()) setError(readFailed);
        }
      }),
    [run, native, readFailed],
  );

  const test = () =>
    run(async (scoped) => {
      try {
        await sendTestNotification(native, "Tavelo Test", testBody);
        if (scoped.isCurrent()) setNotice(testSent);
      } catch {
        if (scoped.isCurrent()) setError(testFailed);
      }
    });

  // Reading once per mount and on focus; the texts' language does not start a new read.
  const readRef = useRef(read);
  readRef.current = read;
  useEffect(() => {
    void readRef.current(false);
    const onFocus = () => void readRef.current(false);
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [native]);

  const statusText: Record<NotificationPermissionStatus, string> = {
    granted: t(
      "Systemmitteilungen sind erlaubt.",
      "System notifications are allowed.",
      "Las notificaciones del sistema están permitidas.",
    ),
    denied: t(
      "Systemmitteilungen sind blockiert. Prüfe die Mitteilungseinstellungen für Tavelo im Betriebssystem.",
      "System notifications are blocked. Check Tavelo's notification settings in your operating system.",
      "Las notificaciones del sistema están bloqueadas. Revisa los ajustes de notificaciones de Tavelo en tu sistema operativo.",
    ),
    unsupported: t(
      "Diese Laufzeit unterstützt keine Systemmitteilungen.",
      "This runtime does not support system notifications.",
      "Este entorno no admite notificaciones del sistema.",
    ),
    default: t(
      "Systemmitteilungen sind noch nicht aktiviert.",
      "System notifications are not enabled yet.",
      "Las notificaciones del sistema aún no están activadas.",
    ),
  };

  return (
    <div className="desktop-notification-settings">
      {status ? (
        <p role="status" className={status === "granted" ? "status-line" : "status-line status-line--warning"}>
          <span className="status-line__icon" aria-hidden="true">
            {status === "granted" ? "✓" : "!"}
          </span>
          {statusText[status]}
        </p>
      ) : busy ? (
        <p role="status" className="status-line">
          {t(
            "Mitteilungsstatus wird geprüft …",
            "Checking notification status…",
            "Comprobando el estado de las notificaciones…",
          )}
        </p>
      ) : null}
      {error ? (
        <p role="alert" className="form-error">
          {error}
        </p>
      ) : null}
      {notice ? (
        <p role="status" className="desktop-notification-settings__notice">
          {notice}
        </p>
      ) : null}
      <div className="desktop-notification-settings__actions">
        <button type="button" className="secondary-button" disabled={busy} onClick={() => void read(false)}>
          {t("Status erneut prüfen", "Check status again", "Comprobar estado de nuevo")}
        </button>
        {status === "default" ? (
          <button type="button" className="primary-button" disabled={busy} onClick={() => void read(true)}>
            {t("Mitteilungen erlauben", "Allow notifications", "Permitir notificaciones")}
          </button>
        ) : null}
        {status === "granted" ? (
          <button type="button" className="secondary-button" disabled={busy} onClick={() => void test()}>
            {t("Test-Mitteilung anzeigen", "Show test notification", "Mostrar notificación de prueba")}
          </button>
        ) : null}
      </div>
    </div>
  );
}
