import { useId, useState } from "react";

import { useLocale } from "../../shared/locale";
import { WORKSPACE_API_BASE_URL } from "../../shared/settings";
import { writeClipboard } from "./InvitationSection";
import type { AdministrationModel } from "./useAdministration";

// The one-time token lives in this component's state only: never stored or logged, gone on
// "Hide" and when the section goes away.
export function ScimSection({ model }: { model: AdministrationModel }) {
  const { t, languageTag } = useLocale();
  const ids = useId();
  const { scimTokens, api, busy, run, workspaceId } = model;
  const [name, setName] = useState("Entra SCIM");
  const [oneTimeToken, setOneTimeToken] = useState<string | null>(null);
  const trimmed = name.trim();
  const endpoint = `${WORKSPACE_API_BASE_URL}/scim/v2/workspaces/${encodeURIComponent(workspaceId)}`;

  const create = () => {
    if (trimmed.length < 2 || trimmed.length > 100) return;
    setOneTimeToken(null);
    void run(
      () => api.createScimToken(name),
      t("SCIM-Zugang wurde erstellt. Das Token wird nur jetzt angezeigt.", "SCIM access created. The token is only shown now.", "Acceso SCIM creado. El token solo se muestra ahora."),
      async (created) => {
        setOneTimeToken(typeof created?.accessToken === "string" ? created.accessToken : null);
        await model.loadGovernance();
      },
    );
  };

  return (
    <section className="workspace-admin-section" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`}>{t("SCIM-Provisionierung", "SCIM provisioning", "Aprovisionamiento SCIM")}</h2>
      <p>
        <code>{endpoint}</code>
      </p>
      <form
        className="workspace-admin-scim"
        onSubmit={(event) => {
          event.preventDefault();
          create();
        }}
      >
        <input
          aria-label={t("Name des Zugangs", "Access name", "Nombre del acceso")}
          placeholder={t("Zum Beispiel Entra SCIM", "For example Entra SCIM", "Por ejemplo Entra SCIM")}
          maxLength={100}
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <button type="submit" disabled={busy || trimmed.length < 2}>
          {t("Zugang erstellen", "Create access", "Crear acceso")}
        </button>
      </form>
      {oneTimeToken !== null ? (
        <div className="workspace-admin-scim__token">
          <label htmlFor={`${ids}-token`}>{t("Einmaliges SCIM-Token", "One-time SCIM token", "Token SCIM de un solo uso")}</label>
          <input id={`${ids}-token`} readOnly value={oneTimeToken} autoComplete="off" spellCheck={false} />
          <button type="button" onClick={() => void writeClipboard(oneTimeToken).catch((failure) => model.setError(String(failure?.message ?? failure)))}>
            {t("Kopieren", "Copy", "Copiar")}
          </button>
          <button type="button" onClick={() => setOneTimeToken(null)}>
            {t("Ausblenden", "Hide", "Ocultar")}
          </button>
        </div>
      ) : null}
      <ul className="workspace-admin-list">
        {scimTokens.map((token) => (
          <li key={token.tokenId}>
            <strong>{token.name}</strong>{" "}
            <span className="muted">
              {t("Gültig bis", "Valid until", "Válido hasta")} {token.expiresAtUtc ? new Date(token.expiresAtUtc).toLocaleDateString(languageTag) : "–"} ·{" "}
              {token.lastUsedAtUtc
                ? t(`zuletzt ${new Date(token.lastUsedAtUtc).toLocaleString(languageTag)}`, `last used ${new Date(token.lastUsedAtUtc).toLocaleString(languageTag)}`, `último uso ${new Date(token.lastUsedAtUtc).toLocaleString(languageTag)}`)
                : t("noch nicht verwendet", "not used yet", "aún sin usar")}
            </span>
            {token.revokedAtUtc ? (
              <span className="workspace-admin-list__state">{t("Widerrufen", "Revoked", "Revocado")}</span>
            ) : (
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  void run(() => api.revokeScimToken(token.tokenId), t("SCIM-Zugang wurde widerrufen.", "SCIM access revoked.", "Acceso SCIM revocado."), model.loadGovernance)
                }
              >
                {t("Widerrufen", "Revoke", "Revocar")}
              </button>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
