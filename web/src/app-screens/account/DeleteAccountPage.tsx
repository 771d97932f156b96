import { useEffect, useState } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { DeletionStatus } from "../../shared/personalApi/records";
import type { LogoutOptions } from "../../shared/session/DesktopAuthProvider";
import { AccountHeader, AccountSection } from "./AccountParts";
import { DELETION_CONFIRMATION } from "./accountModel";

interface DeleteAccountPageProps {
  api: PersonalApiClient;
  logout: (options?: LogoutOptions) => Promise<void>;
}

export function DeleteAccountPage({ api, logout }: DeleteAccountPageProps) {
  const { t } = useLocale();
  const [status, setStatus] = useState<DeletionStatus | null>(null);
  const [confirmation, setConfirmation] = useState("");
  const [submitting, setSubmitting] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    let active = true;
    api
      .getAccountDeletionStatus()
      .then((answer) => active && setStatus(answer ?? null))
      .catch(() => {});
    return () => {
      active = false;
    };
  }, [api]);

  const submit = async () => {
    setError("");
    setSubmitting(true);
    try {
      setStatus(await api.deleteAccountSecurely());
    } catch (failure) {
      setError(readableFailure(failure, t));
      setSubmitting(false);
      return;
    }
    // The session is over on the native side; the login screen takes over the status. A failed
    // sign-out must not keep the page signed in to an account that no longer exists.
    await logout({ endLocally: true });
    setSubmitting(false);
  };

  const blockers = Array.isArray(status?.completionBlockers) ? status.completionBlockers : [];

  return (
    <div className="account-page account-page--delete">
      <AccountHeader
        title={t("Konto löschen", "Delete account", "Eliminar cuenta")}
        subtitle={t(
          "Kontolöschung anfragen und den Status verfolgen.",
          "Request account deletion and track its status.",
          "Solicita la eliminación de la cuenta y sigue su estado.",
        )}
      />
      <div className="account-page__body">
        {error ? (
          <p className="inline-error" role="alert">
            {error}
          </p>
        ) : null}
        {status ? (
          <div className="account-deletion-status" role="status">
            <strong>
              {t("Löschstatus: ", "Deletion status: ", "Estado de la eliminación: ")}
              {status.status || t("angenommen", "accepted", "aceptada")}
            </strong>
            {status.message ? <p>{status.message}</p> : null}
            <p>
              {t("Vorgangsreferenz", "Operation reference", "Referencia de la operación")}:{" "}
              <code>{status.operationId ?? ""}</code>
            </p>
            {blockers.length > 0 ? (
              <ul className="account-deletion-status__blockers">
                {blockers.map((blocker) => (
                  <li key={blocker}>{blocker}</li>
                ))}
              </ul>
            ) : null}
          </div>
        ) : null}
        <AccountSection
          title={t("Dauerhafte Kontolöschung", "Permanent account deletion", "Eliminación permanente de la cuenta")}
        >
          <p>
            {t(
              "Die Anfrage sperrt den Zugang sofort. Gesetzlich aufzubewahrende Datensätze können je Kategorie länger bestehen bleiben.",
              "The request blocks access immediately. Records subject to legal retention may remain longer by category.",
              "La solicitud bloquea el acceso de inmediato. Los registros sujetos a conservación legal pueden mantenerse más tiempo según su categoría.",
            )}
          </p>
          <p className="account-danger-note">
            {t(
              "Diese Aktion kann nicht rückgängig gemacht werden. Dein anonymer Löschbeleg wird vor dem Absenden sicher auf diesem Gerät gespeichert.",
              "This action cannot be undone. Your anonymous deletion receipt is saved securely on this device before submission.",
              "Esta acción no se puede deshacer. Tu comprobante anónimo de eliminación se guarda de forma segura en este dispositivo antes del envío.",
            )}
          </p>
          <div className="form-field">
            <label className="form-field__control">
              <span className="form-field__label">
                {t("Zur Bestätigung LÖSCHEN eingeben", "Enter LÖSCHEN to confirm", "Escribe LÖSCHEN para confirmar")}
              </span>
              <input
                value={confirmation}
                autoComplete="off"
                autoCorrect="off"
                autoCapitalize="off"
                spellCheck={false}
                onChange={(event) => setConfirmation(event.target.value)}
              />
            </label>
          </div>
          <div className="account-actions">
            <button
              type="button"
              className="danger-button"
              disabled={confirmation !== DELETION_CONFIRMATION || submitting}
              onClick={() => void submit()}
            >
              {submitting
                ? t(
                    "Anfrage wird sicher übermittelt …",
                    "Submitting request securely…",
                    "Enviando la solicitud de forma segura…",
                  )
                : t("Kontolöschung anfragen", "Request account deletion", "Solicitar la eliminación de la cuenta")}
            </button>
          </div>
        </AccountSection>
      </div>
    </div>
  );
}
