import { useCallback, useEffect, useRef, useState } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { DeletionStatus } from "../../shared/personalApi/records";
import { PRODUCT_WEB_DOMAIN } from "../../shared/settings";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { keychainFailureSentence } from "../../shared/session/keychainFailure";
import { focusIsLost, returnFocusTo } from "../../shared/ui/focusReturn";

const DELETION_POLL_MS = 10_000;

// Watches a stored deletion receipt; while one exists, sign-in on this device stays blocked.
function useDeletionWatch(): [DeletionStatus | null, () => void] {
  const api = usePersonalApi();
  const [deletion, setDeletion] = useState<DeletionStatus | null>(null);
  const mounted = useRef(false);

  const refresh = useCallback(() => {
    api
      .getAccountDeletionStatus()
      .then((answer) => {
        if (mounted.current) setDeletion(answer ?? null);
      })
      .catch(() => {});
  }, [api]);

  useEffect(() => {
    mounted.current = true;
    refresh();
    const timer = window.setInterval(refresh, DELETION_POLL_MS);
    return () => {
      mounted.current = false;
      window.clearInterval(timer);
    };
  }, [refresh]);

  return [deletion, refresh];
}

export function BrandMark({ className }: { className: string }) {
  return (
    <svg className={className} viewBox="0 0 48 48" aria-hidden="true" focusable="false">
      <rect width="48" height="48" rx="12" />
      <path d="M14 15h20v5h-7.5v15h-5V20H14z" />
    </svg>
  );
}

// The screen shown inside the shell while signed out.
export function LoginScreen() {
  const { t } = useLocale();
  const auth = useDesktopAuth();
  const [deletion, refreshDeletion] = useDeletionWatch();
  const busy = auth.initializing || auth.loading;
  const recovery = auth.sessionRecoveryPending;
  // After signing out (or at start) focus goes to the sign-in button, once it can take it.
  const primary = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (focusIsLost()) returnFocusTo(primary.current);
  }, []);

  const label = auth.initializing
    ? t("Gespeicherte Sitzung wird geprüft …", "Checking saved session…", "Comprobando la sesión guardada…")
    : auth.loading
      ? recovery
        ? t("Gespeicherte Sitzung wird erneuert …", "Renewing saved session…", "Renovando la sesión guardada…")
        : t("Browser-Anmeldung läuft …", "Browser sign-in in progress…", "Inicio de sesión en el navegador en curso…")
      : recovery
        ? t("Gespeicherte Sitzung erneut prüfen", "Retry saved session", "Volver a comprobar la sesión guardada")
        : t("Im Browser anmelden", "Sign in with browser", "Iniciar sesión en el navegador");

  return (
    <section className="desktop-login" aria-labelledby="desktop-login-heading">
      <div className="desktop-login__card">
        <BrandMark className="desktop-login__brand" />
        <p className="desktop-login__eyebrow">TAVELO DESKTOP</p>
        <h1 id="desktop-login-heading">
          {t(
            "Deine Nachrichten. Ein ruhiger Arbeitsplatz.",
            "Your messages. A calm workspace.",
            "Tus mensajes. Un espacio de trabajo tranquilo.",
          )}
        </h1>
        <p className="desktop-login__lead">
          {t(
            `Die Anmeldung erfolgt sicher über ${PRODUCT_WEB_DOMAIN} in deinem Browser. Die Desktop-App liest oder speichert dein Passwort nie.`,
            `You sign in securely on ${PRODUCT_WEB_DOMAIN} in your browser. The desktop app never reads or stores your password.`,
            `Inicias sesión de forma segura en ${PRODUCT_WEB_DOMAIN} desde tu navegador. La app de escritorio nunca lee ni guarda tu contraseña.`,
          )}
        </p>
        {auth.error ? (
          <div className="desktop-login__error" role="alert">
            {keychainFailureSentence(auth.error, false, t) ?? readableFailure(auth.error, t)}
          </div>
        ) : null}
        {deletion ? (
          <div className="desktop-login__deletion" role="status">
            <strong>
              {t("Kontolöschung", "Account deletion", "Eliminación de la cuenta")}: {deletion.status ?? ""}
            </strong>
            {deletion.message ? <p>{deletion.message}</p> : null}
            <p>
              {t("Vorgangsreferenz", "Operation reference", "Referencia de la operación")}:{" "}
              <code>{deletion.operationId ?? ""}</code>
            </p>
            <button type="button" className="secondary-button" onClick={refreshDeletion}>
              {t("Status aktualisieren", "Refresh status", "Actualizar estado")}
            </button>
          </div>
        ) : null}
        <div className="desktop-login__actions">
          <button
            ref={primary}
            type="button"
            className="primary-button desktop-login__primary"
            disabled={busy || deletion !== null}
            aria-busy={busy}
            onClick={() => void (recovery ? auth.retryStoredSession() : auth.login())}
          >
            {busy ? <span className="desktop-login__spinner" aria-hidden="true" /> : null}
            {label}
          </button>
          {recovery && !busy ? (
            <button
              type="button"
              className="text-button desktop-login__fallback"
              disabled={deletion !== null}
              onClick={() => void auth.login()}
            >
              {t(
                "Stattdessen im Browser neu anmelden",
                "Sign in again with the browser instead",
                "Iniciar sesión de nuevo en el navegador",
              )}
            </button>
          ) : null}
        </div>
        <p className="desktop-login__note">
          {t(
            "Die Sitzung wird im Schlüsselbund dieses Computers geschützt.",
            "The session is protected in this computer's keychain.",
            "La sesión está protegida en el llavero de este ordenador.",
          )}
        </p>
      </div>
    </section>
  );
}
