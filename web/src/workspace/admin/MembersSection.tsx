import { Avatar } from "../../shared/ui/Avatar";
import { useLocale } from "../../shared/locale";
import { memberDisplayName } from "../workspaceStore";
import type { WorkspaceMembership } from "../workspaceStore";
import type { AdministrationModel } from "./useAdministration";

type Text = [string, string, string];
const ROLE_OPTIONS: [string, Text][] = [
  ["admin", ["Administrator", "Administrator", "Administrador"]],
  ["member", ["Mitglied", "Member", "Miembro"]],
  ["guest", ["Gast", "Guest", "Invitado"]],
];

export function MembersSection({ model }: { model: AdministrationModel }) {
  const { t } = useLocale();
  const { rights, store, api, busy, run } = model;
  const members = store.bootstrap?.members ?? [];
  const own = store.bootstrap?.currentMembership?.membershipId;

  const changeRole = (member: WorkspaceMembership, name: string, role: string) => {
    if (role === member.role) return;
    const label = ROLE_OPTIONS.find(([value]) => value === role)?.[1] ?? [role, role, role];
    const question = t(
      `Rolle von ${name} zu „${label[0]}“ ändern?`,
      `Change the role of ${name} to “${label[1]}”?`,
      `¿Cambiar el rol de ${name} a «${label[2]}»?`,
    );
    if (!window.confirm(question)) return;
    void run(() => api.changeRole(member.membershipId, role), t("Rolle wurde geändert.", "Role changed.", "Rol cambiado."), model.reloadActive);
  };

  const remove = (member: WorkspaceMembership, name: string) => {
    const question = t(`${name} wirklich aus dem Workspace entfernen?`, `Really remove ${name} from the workspace?`, `¿Quitar a ${name} del workspace?`);
    if (!window.confirm(question)) return;
    void run(() => api.removeMember(member.membershipId), t("Mitglied wurde entfernt.", "Member removed.", "Miembro eliminado."), model.reloadActive);
  };

  const transfer = (member: WorkspaceMembership, name: string) => {
    if (!window.confirm(t(`Eigentum wirklich an ${name} übertragen?`, `Really transfer ownership to ${name}?`, `¿Transferir la propiedad a ${name}?`)))
      return;
    void run(
      () => api.transferOwnership(member.membershipId),
      t("Eigentum wurde übertragen.", "Ownership transferred.", "Propiedad transferida."),
      model.reloadActive,
    );
  };

  const count = members.length;
  return (
    <section className="workspace-admin-section" aria-labelledby="workspace-admin-members">
      <h2 id="workspace-admin-members">
        {count} {count === 1 ? t("Person", "person", "persona") : t("Personen", "people", "personas")}
      </h2>
      <ul className="workspace-admin-members">
        {members.map((member, index) => {
          const name = memberDisplayName(member, index + 1);
          const actionable = rights.manage && member.role !== "owner" && member.membershipId !== own;
          return (
            <li key={member.membershipId} className="workspace-admin-member">
              <Avatar name={name} src={member.avatarUrl || undefined} size="small" />
              <span className="workspace-admin-member__name">{name}</span>
              <span className="workspace-admin-member__role">{member.role}</span>
              {actionable ? (
                <span className="workspace-admin-member__actions">
                  <select
                    aria-label={t(`Rolle von ${name}`, `Role of ${name}`, `Rol de ${name}`)}
                    value={member.role}
                    disabled={busy}
                    onChange={(event) => changeRole(member, name, event.target.value)}
                  >
                    {ROLE_OPTIONS.filter(([value]) => value !== "admin" || rights.owner || member.role === "admin").map(([value, label]) => (
                      // A non-owner sees an admin's role but cannot give it.
                      <option key={value} value={value} disabled={value === "admin" && !rights.owner}>
                        {t(...label)}
                      </option>
                    ))}
                  </select>
                  <button type="button" disabled={busy} onClick={() => remove(member, name)}>
                    {t("Entfernen", "Remove", "Quitar")}
                  </button>
                  {rights.owner && member.role !== "guest" ? (
                    <button type="button" disabled={busy} onClick={() => transfer(member, name)}>
                      {t("Eigentum", "Ownership", "Propiedad")}
                    </button>
                  ) : null}
                </span>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
