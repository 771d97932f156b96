import { useId, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { useLocale } from "../../shared/locale";
import { memberDisplayName, useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
import type { AdministrationModel } from "./useAdministration";

interface Selection {
  id: string;
  memberIds: Set<string> | null;
}

// The member ids of the selected team or channel, read again after every change; a read for
// an earlier selection is dropped.
function useMemberIds(read: (id: string) => Promise<Set<string>>, fail: (text: string) => void) {
  const [selection, setSelection] = useState<Selection>({ id: "", memberIds: null });
  const scope = useTaskScope(null);
  const failureText = useShownFailure();
  const load = async (id: string) => {
    setSelection({ id, memberIds: null });
    try {
      const result = await scope.run(async () => (id === "" ? null : read(id)), { lane: "members" });
      if (result.current && result.value) setSelection({ id, memberIds: result.value });
    } catch (failure) {
      fail(failureText(failure));
    }
  };
  return [selection, load] as const;
}

export function AccessSection({ model }: { model: AdministrationModel }) {
  const { t } = useLocale();
  const ids = useId();
  const { store, api, busy, run, setError } = model;
  const privateChannels = store.channels.filter((channel) => channel.visibility === "private");
  const [team, loadTeam] = useMemberIds(api.teamMembers, setError);
  const [channel, loadChannel] = useMemberIds(api.channelMembers, setError);
  const selectedTeam = store.teams.find((item) => item.teamId === team.id) ?? null;

  if (store.teams.length === 0 && privateChannels.length === 0) return null;

  const toggleTeam = (membershipId: string) => {
    if (!team.memberIds) return;
    const inTeam = team.memberIds.has(membershipId);
    void run(
      () => api.setTeamMember(team.id, membershipId, !inTeam),
      t("Teamzuordnung aktualisiert.", "Team assignment updated.", "Asignación de equipo actualizada."),
      () => loadTeam(team.id),
    );
  };
  const toggleChannel = (membershipId: string) => {
    if (!channel.memberIds) return;
    const inChannel = channel.memberIds.has(membershipId);
    void run(
      () => api.setChannelMember(channel.id, membershipId, !inChannel),
      t("Kanalzugriff aktualisiert.", "Channel access updated.", "Acceso al canal actualizado."),
      () => loadChannel(channel.id),
    );
  };

  return (
    <section className="workspace-admin-section" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`}>{t("Zugriffe", "Access", "Accesos")}</h2>
      {store.teams.length > 0 ? (
        <div className="workspace-admin-access">
          <label htmlFor={`${ids}-team`}>{t("Team auswählen", "Select team", "Seleccionar equipo")}</label>
          <select id={`${ids}-team`} value={team.id} onChange={(event) => void loadTeam(event.target.value)}>
            <option value="">–</option>
            {store.teams.map((item) => (
              <option key={item.teamId} value={item.teamId}>
                {item.name}
              </option>
            ))}
          </select>
          {team.id === "" ? (
            <p className="muted">{t("Wähle ein Team, um seine Mitglieder zu verwalten.", "Select a team to manage its members.", "Selecciona un equipo para gestionar sus miembros.")}</p>
          ) : null}
          {selectedTeam?.isDefault ? (
            <p className="muted">
              {t(
                "Owner, Admins und Mitglieder gehören automatisch zu diesem Team; Gäste werden ausdrücklich zugewiesen.",
                "Owners, admins, and members automatically belong to this team; guests are assigned explicitly.",
                "Propietarios, administradores y miembros pertenecen automáticamente a este equipo; los invitados se asignan explícitamente.",
              )}
            </p>
          ) : null}
          {team.memberIds ? (
            <MemberBoxes
              memberIds={team.memberIds}
              enabled={(role) => !busy && (selectedTeam?.isDefault !== true || role === "guest")}
              onToggle={toggleTeam}
            />
          ) : null}
        </div>
      ) : null}
      {privateChannels.length > 0 ? (
        <div className="workspace-admin-access">
          <label htmlFor={`${ids}-channel`}>{t("Kanal auswählen", "Select channel", "Seleccionar canal")}</label>
          <select id={`${ids}-channel`} value={channel.id} onChange={(event) => void loadChannel(event.target.value)}>
            <option value="">–</option>
            {privateChannels.map((item) => (
              <option key={item.channelId} value={item.channelId}>
                {item.name}
              </option>
            ))}
          </select>
          {channel.id === "" ? (
            <p className="muted">{t("Wähle einen Kanal, um seinen Zugriff zu verwalten.", "Select a channel to manage access.", "Selecciona un canal para gestionar su acceso.")}</p>
          ) : null}
          {channel.memberIds ? <MemberBoxes memberIds={channel.memberIds} enabled={() => !busy} onToggle={toggleChannel} /> : null}
        </div>
      ) : null}
    </section>
  );
}

// One box per member of the workspace, ticked while the member is in the team or channel.
function MemberBoxes({
  memberIds,
  enabled,
  onToggle,
}: {
  memberIds: Set<string>;
  enabled: (role: string) => boolean;
  onToggle: (membershipId: string) => void;
}) {
  const members = useWorkspaces().bootstrap?.members ?? [];
  return (
    <ul className="workspace-admin-access__members">
      {members.map((member, index) => (
        <li key={member.membershipId}>
          <label>
            <input
              type="checkbox"
              checked={memberIds.has(member.membershipId)}
              disabled={!enabled(member.role)}
              onChange={() => onToggle(member.membershipId)}
            />
            {memberDisplayName(member, index + 1)}
          </label>
        </li>
      ))}
    </ul>
  );
}
