import { useState } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { LinkedAuthMethod, ServiceAnswer } from "../../shared/personalApi/records";
import { AccountHeader, AccountMessages, AccountSection } from "./AccountParts";
import { challengeMinutes, passwordAcceptable } from "./accountModel";
import { AccountIcon } from "./icons";
import type { AccountData } from "./useAccountData";
import { answerMessage } from "./useAccountData";

type MethodKind = "email" | "phone";

interface SecurityPageProps {
  api: PersonalApiClient;
  data: AccountData;
}

function methodIcon(provider: string) {
  return provider === "email" ? "mail" : provider === "phone" ? "phone" : "key";
}

export function SecurityPage({ api, data }: SecurityPageProps) {
  const { t } = useLocale();
  const [busy, setBusy] = useState(false);
  const [kind, setKind] = useState<MethodKind>("email");
  const [address, setAddress] = useState("");
  const [code, setCode] = useState("");
  const [challenge, setChallenge] = useState<ServiceAnswer | null>(null);
  const [linkStatus, setLinkStatus] = useState("");
  const [password, setPassword] = useState("");
  const [passwordRepeat, setPasswordRepeat] = useState("");
  const methods = data.summary?.linkedAuthMethods ?? [];

  // Runs one action of this page at a time.
  const act = async (action: () => Promise<void>) => {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };

  const remove = (method: LinkedAuthMethod) => {
    const label = method.label || method.provider;
    const question = t(
      `Login-Methode „${label}“ wirklich entfernen?`,
      `Really remove sign-in method “${label}”?`,
      `¿Seguro que quieres eliminar el método de inicio de sesión «${label}»?`,
    );
    if (!window.confirm(question)) return;
    void act(async () => {
      const removed = await data.runChange(() => api.unlinkAuthMethod(method.provider, method.value));
      if (!removed) return;
      data.setSummary((summary) =>
        summary
          ? {
              ...summary,
              linkedAuthMethods: summary.linkedAuthMethods.filter(
                (entry) => entry.provider !== method.provider || entry.value !== method.value,
              ),
            }
          : summary,
      );
    });
  };

  // A changed destination invalidates the code sent to the old one.
  const discardChallenge = () => {
    setChallenge(null);
    setCode("");
  };

  const requestCode = () =>
    act(async () => {
      setLinkStatus("");
      const destination = address.trim();
      try {
        const answer = kind === "email" ? await api.startEmailLink(destination) : await api.startPhoneLink(destination);
        setChallenge(answer ?? {});
        setLinkStatus(
          answerMessage(answer) ||
            t("Bestätigungscode wurde gesendet.", "Verification code sent.", "Código de verificación enviado."),
        );
      } catch (failure) {
        setLinkStatus(readableFailure(failure, t));
      }
    });

  const verifyCode = () =>
    act(async () => {
      setLinkStatus("");
      const destination = address.trim();
      const entered = code.trim();
      const linked = await data.runChange(() =>
        kind === "email" ? api.verifyEmailLink(destination, entered) : api.verifyPhoneLink(destination, entered),
      );
      if (!linked) return;
      setChallenge(null);
      setAddress("");
      setCode("");
      setLinkStatus(
        t("Login-Methode wurde verknüpft.", "Sign-in method linked.", "Método de inicio de sesión vinculado."),
      );
    });

  const savePassword = () =>
    act(async () => {
      try {
        await data.runChange(() => api.updatePassword(password, passwordRepeat));
      } finally {
        setPassword("");
        setPasswordRepeat("");
      }
    });

  const mismatch = passwordRepeat !== "" && passwordRepeat !== password;
  const challengeDestination =
    challenge && typeof challenge.destination === "string" && challenge.destination
      ? challenge.destination
      : address.trim();
  const minutes = challenge ? challengeMinutes(challenge.expiresInSeconds) : 0;

  return (
    <div className="account-page account-page--security">
      <AccountHeader
        title={t("Sicherheit", "Security", "Seguridad")}
        subtitle={t(
          "Login-Methoden und Passwort verwalten.",
          "Manage sign-in methods and password.",
          "Gestiona los métodos de inicio de sesión y la contraseña.",
        )}
      />
      <div className="account-page__body">
        <AccountMessages notice={data.notice} error={data.error} />

        <AccountSection title={t("Login-Methoden", "Sign-in methods", "Métodos de inicio de sesión")}>
          {data.summary && methods.length === 0 ? (
            <p className="muted">
              {t(
                "Keine Login-Methoden geladen.",
                "No sign-in methods loaded.",
                "No se han cargado métodos de inicio de sesión.",
              )}
            </p>
          ) : null}
          <ul className="account-methods">
            {methods.map((method) => (
              <li key={`${method.provider}:${method.value}`} className="account-method">
                <AccountIcon name={methodIcon(method.provider)} />
                <div className="account-method__text">
                  <strong>{method.label || method.provider}</strong>
                  <span className="muted">
                    {method.provider}
                    {method.primary ? t(" · Standard", " · Default", " · Predeterminado") : ""}
                  </span>
                </div>
                <button
                  type="button"
                  className="text-button"
                  disabled={busy || methods.length <= 1}
                  onClick={() => remove(method)}
                >
                  {t("Entfernen", "Remove", "Eliminar")}
                </button>
              </li>
            ))}
          </ul>
        </AccountSection>

        <AccountSection
          title={t("Login-Methode hinzufügen", "Add sign-in method", "Añadir método de inicio de sesión")}
        >
          <div className="account-form">
            <div className="form-field">
              <label className="form-field__control">
                <span className="form-field__label">{t("Art", "Type", "Tipo")}</span>
                <select
                  value={kind}
                  disabled={busy}
                  onChange={(event) => {
                    setKind(event.target.value as MethodKind);
                    discardChallenge();
                  }}
                >
                  <option value="email">{t("E-Mail", "Email", "Correo electrónico")}</option>
                  <option value="phone">{t("Telefon", "Phone", "Teléfono")}</option>
                </select>
              </label>
            </div>
            <div className="form-field">
              <label className="form-field__control">
                <span className="form-field__label">
                  {kind === "email"
                    ? t("E-Mail-Adresse", "Email address", "Dirección de correo")
                    : t("Telefonnummer", "Phone number", "Número de teléfono")}
                </span>
                <input
                  type={kind === "email" ? "email" : "tel"}
                  value={address}
                  disabled={busy}
                  onChange={(event) => {
                    setAddress(event.target.value);
                    discardChallenge();
                  }}
                />
              </label>
            </div>
            {challenge ? (
              <div className="form-field">
                <label className="form-field__control">
                  <span className="form-field__label">
                    {t("Bestätigungscode", "Verification code", "Código de verificación")}
                  </span>
                  <input
                    inputMode="numeric"
                    autoComplete="one-time-code"
                    value={code}
                    disabled={busy}
                    onChange={(event) => setCode(event.target.value)}
                  />
                </label>
                <span className="form-field__hint">
                  {t(
                    `Code für ${challengeDestination}; gültig für ungefähr ${minutes} Minuten.`,
                    `Code for ${challengeDestination}; valid for about ${minutes} minutes.`,
                    `Código para ${challengeDestination}; válido durante unos ${minutes} minutos.`,
                  )}
                </span>
              </div>
            ) : null}
          </div>
          <div className="account-actions">
            {challenge ? (
              <button
                type="button"
                className="primary-button"
                disabled={busy || code.trim() === ""}
                onClick={() => void verifyCode()}
              >
                {t("Code bestätigen", "Verify code", "Confirmar código")}
              </button>
            ) : (
              <button
                type="button"
                className="primary-button"
                disabled={busy || address.trim() === ""}
                onClick={() => void requestCode()}
              >
                {t("Code anfordern", "Request code", "Solicitar código")}
              </button>
            )}
          </div>
          {linkStatus ? (
            <p className="status-line" role="status">
              {linkStatus}
            </p>
          ) : null}
        </AccountSection>

        <AccountSection title={t("Passwort", "Password", "Contraseña")}>
          <div className="account-form">
            <div className="form-field">
              <label className="form-field__control">
                <span className="form-field__label">{t("Neues Passwort", "New password", "Nueva contraseña")}</span>
                <input
                  type="password"
                  autoComplete="new-password"
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                />
              </label>
            </div>
            <div className="form-field">
              <label className="form-field__control">
                <span className="form-field__label">
                  {t("Passwort wiederholen", "Repeat password", "Repetir contraseña")}
                </span>
                <input
                  type="password"
                  autoComplete="new-password"
                  value={passwordRepeat}
                  onChange={(event) => setPasswordRepeat(event.target.value)}
                />
              </label>
            </div>
          </div>
          <p className="form-field__hint">
            {t(
              "Mindestens acht Zeichen; beide Eingaben müssen übereinstimmen.",
              "At least eight characters; both entries must match.",
              "Al menos ocho caracteres; ambas entradas deben coincidir.",
            )}
          </p>
          {mismatch ? (
            <p className="inline-error">
              {t(
                "Die Passwörter stimmen nicht überein.",
                "The passwords do not match.",
                "Las contraseñas no coinciden.",
              )}
            </p>
          ) : data.summary?.passwordNeedsToBeChanged ? (
            <p className="status-line status-line--warning">
              {t(
                "Dein Konto verlangt ein neues Passwort.",
                "Your account requires a new password.",
                "Tu cuenta requiere una contraseña nueva.",
              )}
            </p>
          ) : null}
          <div className="account-actions">
            <button
              type="button"
              className="primary-button"
              disabled={busy || !passwordAcceptable(password, passwordRepeat)}
              onClick={() => void savePassword()}
            >
              {t("Passwort speichern", "Save password", "Guardar contraseña")}
            </button>
          </div>
        </AccountSection>
      </div>
    </div>
  );
}
