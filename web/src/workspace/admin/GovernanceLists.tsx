import { useLocale } from "../../shared/locale";
import { memberDisplayName } from "../workspaceStore";
import type { WorkspaceMembership } from "../workspaceStore";
import type { AuditEntry } from "./adminRecords";
import type { AdministrationModel } from "./useAdministration";

function nameByUserId(members: readonly WorkspaceMembership[], userId: string): string {
  const index = members.findIndex((member) => member.userId === userId);
  return index < 0 ? "Workspace-Mitglied" : memberDisplayName(members[index], index + 1);
}

// A member's name when the target is a membership or user of a member, else type and id.
export function auditTarget(entry: AuditEntry, members: readonly WorkspaceMembership[]): string {
  const index = members.findIndex((member) => member.membershipId === entry.targetId || member.userId === entry.targetId);
  return index < 0 ? `${entry.targetType}:${entry.targetId}` : memberDisplayName(members[index], index + 1);
}

export function SessionsSection({ model }: { model: AdministrationModel }) {
  const { t, languageTag } = useLocale();
  const { sessions, store, api, busy, run } = model;
  const members = store.bootstrap?.members ?? [];
  const active = sessions.filter((session) => !session.revokedAtUtc).length;
  return (
    <section className="workspace-admin-section" aria-labelledby="workspace-admin-sessions">
      <h2 id="workspace-admin-sessions">{t("Gerätesitzungen", "Device sessions", "Sesiones de dispositivos")}</h2>
      <p className="muted">
        {active}{" "}
        {active === 1
          ? t("aktive Anmeldung", "active sign-in", "inicio de sesión activo")
          : t("aktive Anmeldungen", "active sign-ins", "inicios de sesión activos")}
      </p>
      <ul className="workspace-admin-list">
        {sessions.map((session) => (
          <li key={session.sessionId}>
            <strong>{nameByUserId(members, session.userId)}</strong> {session.platform} · {session.clientVersion} · {session.identityProvider}
            <span className="muted">
              {" "}
              {t("Zuletzt", "Last seen", "Última vez")} {new Date(session.lastSeenAtUtc).toLocaleString(languageTag)}
            </span>
            {session.revokedAtUtc ? (
              <span className="workspace-admin-list__state">{t("Widerrufen", "Revoked", "Revocada")}</span>
            ) : (
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  void run(
                    () => api.revokeSession(session.sessionId),
                    t("Sitzung wurde widerrufen.", "Session revoked.", "Sesión revocada."),
                    model.loadGovernance,
                  )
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

export function AuditSection({ model }: { model: AdministrationModel }) {
  const { t, languageTag } = useLocale();
  const members = model.store.bootstrap?.members ?? [];
  const count = model.audit.length;
  return (
    <section className="workspace-admin-section" aria-labelledby="workspace-admin-audit">
      <h2 id="workspace-admin-audit">{t("Audit-Protokoll", "Audit log", "Registro de auditoría")}</h2>
      <p className="muted">{t(`Die letzten ${count} Ereignisse`, `The latest ${count} events`, `Los últimos ${count} eventos`)}</p>
      <ul className="workspace-admin-list">
        {model.audit.map((entry) => (
          <li key={entry.auditId}>
            <code>{entry.action}</code> {nameByUserId(members, entry.actorUserId)} → {auditTarget(entry, members)}
            <span className="muted"> {new Date(entry.createdAtUtc).toLocaleString(languageTag)}</span>
          </li>
        ))}
      </ul>
    </section>
  );
}
