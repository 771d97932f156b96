import { useId } from "react";

import { useLocale } from "../../shared/locale";
import type { GovernancePolicy } from "./adminRecords";
import type { AdministrationModel } from "./useAdministration";

type NumberField = "messageRetentionDays" | "fileRetentionDays" | "meetingRecordingRetentionDays";
type SwitchField = "allowGuests" | "allowExternalFileSharing" | "retentionHoldEnabled";
type Text = [string, string, string];

const SWITCHES: [SwitchField, Text, Text][] = [
  ["allowGuests", ["Gäste zulassen", "Allow guests", "Permitir invitados"], ["Steuert neue Gast-Einladungen.", "Controls new guest invitations.", "Controla las nuevas invitaciones de invitados."]],
  [
    "allowExternalFileSharing",
    ["Externe Dateifreigaben", "External file sharing", "Compartir archivos externamente"],
    ["Standardmäßig sicher deaktiviert.", "Securely disabled by default.", "Desactivado de forma segura por defecto."],
  ],
  ["retentionHoldEnabled", ["Legal Hold", "Legal hold", "Retención legal"], ["Stoppt alle automatischen Löschungen.", "Stops all automatic deletion.", "Detiene todas las eliminaciones automáticas."]],
];

const RETENTION: [NumberField, Text, number][] = [
  ["messageRetentionDays", ["Nachrichten", "Messages", "Mensajes"], 3650],
  ["fileRetentionDays", ["Dateien", "Files", "Archivos"], 3650],
  ["meetingRecordingRetentionDays", ["Aufzeichnungen", "Recordings", "Grabaciones"], 365],
];

// Single sign-on off means no provider and no domain; choosing it again starts empty.
export function withSsoMode(policy: GovernancePolicy, mode: string): GovernancePolicy {
  return mode === "disabled"
    ? { ...policy, ssoMode: mode, requiredIdentityProvider: null, requiredEmailDomain: null }
    : { ...policy, ssoMode: mode };
}

export const canSavePolicy = (policy: GovernancePolicy) =>
  policy.ssoMode !== "required" || (policy.requiredIdentityProvider ?? "").trim() !== "";

// The first retention field outside its range (an emptied one included), or null.
export function retentionOutOfRange(policy: GovernancePolicy): [Text, number] | null {
  for (const [field, label, maximum] of RETENTION) {
    const days = policy[field];
    if (!Number.isInteger(days) || days < 1 || days > maximum) return [label, maximum];
  }
  return null;
}

export function PolicySection({ model }: { model: AdministrationModel }) {
  const { t } = useLocale();
  const ids = useId();
  const { policy, editPolicy, rights, busy, run, api } = model;
  if (!policy) return null;
  const editable = rights.owner && !busy;
  const set = (patch: Partial<GovernancePolicy>) => editPolicy({ ...policy, ...patch });
  const save = () => {
    if (!rights.owner || !canSavePolicy(policy)) return;
    const wrong = retentionOutOfRange(policy);
    if (wrong) {
      const [[de, en, es], maximum] = wrong;
      model.setError(
        t(
          `${de}: Gib eine ganze Zahl von 1 bis ${maximum} Tagen an.`,
          `${en}: Enter a whole number of days from 1 to ${maximum}.`,
          `${es}: Indica un número entero de días entre 1 y ${maximum}.`,
        ),
      );
      return;
    }
    void run(
      () => api.savePolicy(policy),
      t("Richtlinie wurde gespeichert.", "Policy saved.", "Política guardada."),
      async (reply) => {
        model.policySaved(reply);
        await model.loadGovernance();
      },
    );
  };

  return (
    <section className="workspace-admin-section" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`}>{t("Richtlinie", "Policy", "Política")}</h2>
      <form
        className="workspace-admin-policy"
        // The ranges are checked on saving, with a text that names the field.
        noValidate
        onSubmit={(event) => {
          event.preventDefault();
          save();
        }}
      >
        {SWITCHES.map(([field, label, hint]) => (
          <label key={field} className="workspace-admin-policy__switch">
            <input type="checkbox" role="switch" checked={policy[field] === true} disabled={!editable} onChange={(e) => set({ [field]: e.target.checked })} />
            <span>{t(...label)}</span>
            <span className="muted">{t(...hint)}</span>
          </label>
        ))}
        {RETENTION.map(([field, label, maximum]) => (
          <label key={field} className="workspace-admin-policy__number">
            <span>{t(...label)}</span>
            <input
              type="number"
              min={1}
              max={maximum}
              value={Number.isFinite(policy[field]) ? policy[field] : ""}
              disabled={!editable}
              onChange={(e) => set({ [field]: e.target.valueAsNumber })}
            />
            <span className="muted">{t("Tage", "days", "días")}</span>
          </label>
        ))}
        <label htmlFor={`${ids}-sso`}>Single Sign-on</label>
        <select id={`${ids}-sso`} value={policy.ssoMode} disabled={!editable} onChange={(e) => editPolicy(withSsoMode(policy, e.target.value))}>
          <option value="disabled">{t("Deaktiviert", "Disabled", "Desactivado")}</option>
          <option value="required">{t("Verpflichtend", "Required", "Obligatorio")}</option>
        </select>
        {policy.ssoMode === "required" ? (
          <>
            <label htmlFor={`${ids}-idp`}>Identity Provider</label>
            <input
              id={`${ids}-idp`}
              placeholder="oidc:mandant"
              value={policy.requiredIdentityProvider ?? ""}
              disabled={!editable}
              onChange={(e) => set({ requiredIdentityProvider: e.target.value })}
            />
            <label htmlFor={`${ids}-domain`}>E-Mail-Domain</label>
            <input
              id={`${ids}-domain`}
              placeholder="example.com"
              value={policy.requiredEmailDomain ?? ""}
              disabled={!editable}
              onChange={(e) => set({ requiredEmailDomain: e.target.value === "" ? null : e.target.value })}
            />
          </>
        ) : null}
        {rights.owner ? (
          <button type="submit" className="primary-button" disabled={busy || !canSavePolicy(policy)}>
            {t("Richtlinie speichern", "Save policy", "Guardar política")}
          </button>
        ) : null}
      </form>
    </section>
  );
}
