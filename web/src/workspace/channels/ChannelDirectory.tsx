import { useState } from "react";

import type { Locale } from "../../shared/locale";
import { pick } from "../localeText";
import { UnreadBadge } from "../messages/UnreadBadge";
import type { UnreadCounts } from "../messages/useUnreadCounts";
import type { WorkspaceChannel, WorkspaceTeam } from "../workspaceRecords";

export interface ChannelDirectoryProps {
  teams: WorkspaceTeam[];
  channels: WorkspaceChannel[];
  mode: "teams" | "channels";
  activeChannelId: string | null;
  locale: Locale;
  canCreate: boolean;
  canInvite: boolean;
  unread: UnreadCounts;
  onSelect: (channel: WorkspaceChannel) => void;
  onCreateTeam: () => void;
  onCreateChannel: (teamId?: string) => void;
  onInviteToTeam: (teamId: string) => void;
}

// Teams and channels of the workspace with their unread badges.
export function ChannelDirectory(props: ChannelDirectoryProps) {
  const { teams, channels, mode, activeChannelId, locale, canCreate, canInvite, unread } = props;
  const t = (de: string, en: string, es: string) => pick(locale, [de, en, es]);
  const [filter, setFilter] = useState("");
  const [folded, setFolded] = useState<Set<string>>(new Set());
  const needle = filter.trim().toLowerCase();
  const matches = (name: string) => name.toLowerCase().includes(needle);
  const teamName = (channel: WorkspaceChannel) => teams.find((team) => team.teamId === channel.teamId)?.name ?? "Workspace";

  const entry = (channel: WorkspaceChannel, showTeam: boolean) => (
    <li key={channel.channelId}>
      <button
        type="button"
        className="workspace-directory-channel"
        aria-pressed={channel.channelId === activeChannelId}
        onClick={() => props.onSelect(channel)}
      >
        {channel.postingPolicy ? (
          <span role="img" aria-label={t("Ankündigungen", "Announcements", "Anuncios")}>📣</span>
        ) : channel.visibility === "private" ? (
          <span aria-hidden="true">🔒</span>
        ) : (
          <span aria-hidden="true">#</span>
        )}
        <span className="workspace-directory-channel__name">{channel.name}</span>
        {showTeam && <span className="muted">{teamName(channel)}</span>}
        <UnreadBadge count={unread.get(channel.channelId)} className="workspace-directory-unread" />
      </button>
    </li>
  );

  const teamSection = (team: WorkspaceTeam) => {
    const own = channels.filter((channel) => channel.teamId === team.teamId);
    const teamMatches = matches(team.name);
    const shown = teamMatches ? own : own.filter((channel) => matches(channel.name));
    if (!teamMatches && shown.length === 0) return null;
    const open = !folded.has(team.teamId) || needle !== "";
    return (
      <section key={team.teamId} className="workspace-directory-team">
        <header>
          <button
            type="button"
            aria-expanded={open}
            onClick={() =>
              setFolded((set) => {
                const next = new Set(set);
                if (next.has(team.teamId)) next.delete(team.teamId);
                else next.add(team.teamId);
                return next;
              })
            }
          >
            {team.name}
          </button>
          {team.isDefault && <span className="muted">{t("Standard · alle Mitglieder", "Default · all members", "Predeterminado · todos los miembros")}</span>}
          {team.isPrivate && <span aria-hidden="true">🔒</span>}
          {canInvite && (
            <button type="button" aria-label={`${t("Person zu Team einladen", "Invite person to team", "Invitar a una persona al equipo")}: ${team.name}`} onClick={() => props.onInviteToTeam(team.teamId)}>
              +👤
            </button>
          )}
          {canCreate && (
            <button type="button" aria-label={`${t("Kanal erstellen", "Create channel", "Crear canal")}: ${team.name}`} onClick={() => props.onCreateChannel(team.teamId)}>
              +#
            </button>
          )}
        </header>
        {open && (shown.length === 0 ? <p className="muted">{t("Noch keine Kanäle", "No channels yet", "Aún no hay canales")}</p> : <ul>{shown.map((c) => entry(c, false))}</ul>)}
      </section>
    );
  };

  const orphans = channels.filter((channel) => !teams.some((team) => team.teamId === channel.teamId) && matches(channel.name));

  return (
    <nav className="workspace-channel-directory" aria-label={mode === "teams" ? "Teams" : t("Kanäle", "Channels", "Canales")}>
      <header>
        <h2>{mode === "teams" ? "Teams" : t("Kanäle", "Channels", "Canales")}</h2>
        {canCreate &&
          (mode === "teams" ? (
            <button type="button" onClick={props.onCreateTeam}>{t("Team erstellen", "Create team", "Crear equipo")}</button>
          ) : (
            <button type="button" onClick={() => props.onCreateChannel()}>{t("Kanal erstellen", "Create channel", "Crear canal")}</button>
          ))}
      </header>
      <input
        className="workspace-directory-search"
        value={filter}
        placeholder={t("Teams und Kanäle suchen", "Search teams and channels", "Buscar equipos y canales")}
        aria-label={t("Teams und Kanäle suchen", "Search teams and channels", "Buscar equipos y canales")}
        onChange={(event) => setFilter(event.target.value)}
      />
      {teams.length === 0 && channels.length === 0 ? (
        <p className="muted">{t("Erstelle ein Team und organisiere Themen in Kanälen.", "Create a team and organize topics in channels.", "Crea un equipo y organiza temas en canales.")}</p>
      ) : mode === "channels" ? (
        <ul>{channels.filter((channel) => matches(channel.name) || matches(teamName(channel))).map((c) => entry(c, true))}</ul>
      ) : (
        <>
          {teams.map(teamSection)}
          {orphans.length > 0 && (
            <section className="workspace-directory-team">
              <h3>{t("Workspace-Kanäle", "Workspace channels", "Canales del workspace")}</h3>
              <ul>{orphans.map((c) => entry(c, false))}</ul>
            </section>
          )}
        </>
      )}
    </nav>
  );
}
