// The activity area: the automation panel first, then the workspace at a glance (counts,
// who is reachable) and a search across the workspace.
import { useState } from "react";
import type { FormEvent } from "react";

import { useLocale } from "../../shared/locale";
import { AutomationPanel } from "../automation/AutomationGrantsPanel";
import { presenceOf } from "../realtime/useWorkspacePresence";
import type { Availability } from "../realtime/useWorkspacePresence";
import { memberDisplayName, useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
import type { WorkspaceAreaProps } from "./areaProps";
import { roleText } from "./workspaceAreas";

const AVAILABILITY_LABELS: Record<Availability, string> = {
  doNotDisturb: "Nicht stören",
  online: "Online",
  away: "Abwesend",
  offline: "Offline",
};
const SEARCH_MIN = 2;

export function ActivityDashboard({ presence }: WorkspaceAreaProps) {
  const { t, languageTag } = useLocale();
  const { bootstrap, channels, teams, searchResults, search, activeWorkspace } = useWorkspaces();
  const [query, setQuery] = useState("");
  const [searchError, setSearchError] = useState("");
  const failureText = useShownFailure();
  const members = bootstrap?.members ?? [];
  const online = members.filter((member) => presenceOf(presence, member.membershipId) === "online").length;
  const results = searchResults.filter((item) => item.workspaceId === activeWorkspace?.workspaceId);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    setSearchError("");
    search(query).catch((failure: unknown) => setSearchError(failureText(failure)));
  };

  const kindLabel = (kind: string) =>
    kind === "message" ? t("Nachricht", "Message", "Mensaje") : kind === "member" ? "Person" : t("Datei", "File", "Archivo");
  const timeOf = (value: string) => {
    const date = new Date(value);
    return Number.isNaN(date.getTime()) ? "" : date.toLocaleString(languageTag, { dateStyle: "medium", timeStyle: "short" });
  };

  return (
    <div className="workspace-dashboard workspace-activity">
      <AutomationPanel />
      <section className="workspace-dashboard__summary">
        <h2>{t("Dein Workspace auf einen Blick", "Your workspace at a glance", "Tu workspace de un vistazo")}</h2>
        <p className="muted">
          {t(
            "Alle Inhalte und Signale bleiben in diesem Arbeitskontext.",
            "All content and signals remain in this work context.",
            "Todo el contenido y las señales permanecen en este contexto de trabajo.",
          )}
        </p>
        <ul className="workspace-metrics" aria-label="Workspace-Status">
          <li>{`${members.length} ${t("Mitglieder", "members", "miembros")}`}</li>
          <li>{`${online} online`}</li>
          <li>{`${channels.length} Channels`}</li>
          <li>{`${teams.length} Teams`}</li>
        </ul>
      </section>
      {members.length > 0 ? (
        <section className="workspace-team-status" aria-labelledby="workspace-team-status-title">
          <h2 id="workspace-team-status-title">{t("Teamstatus", "Team status", "Estado del equipo")}</h2>
          <p className="muted">
            {t("Aktuelle Erreichbarkeit im Workspace", "Current availability in the workspace", "Disponibilidad actual en el workspace")}
            {` · ${online} ${t("von", "of", "de")} ${members.length} online`}
          </p>
          <ul>
            {members.map((member, index) => {
              const availability = presenceOf(presence, member.membershipId);
              return (
                <li key={member.membershipId} className="workspace-member-row">
                  <span className={`workspace-presence workspace-presence--${availability}`} aria-hidden="true" />
                  <span className="workspace-member-row__name">{memberDisplayName(member, index + 1)}</span>
                  <span className="muted">{t(...roleText(member.role))}</span>
                  <span className="workspace-member-row__availability">{AVAILABILITY_LABELS[availability]}</span>
                </li>
              );
            })}
          </ul>
        </section>
      ) : null}
      <form className="workspace-search" role="search" onSubmit={submit}>
        <input
          type="search"
          value={query}
          minLength={SEARCH_MIN}
          placeholder={t("Im Workspace suchen", "Search workspace", "Buscar en el workspace")}
          aria-label={t("Im Workspace suchen", "Search workspace", "Buscar en el workspace")}
          onChange={(event) => setQuery(event.target.value)}
        />
        <button type="submit" className="secondary-button">
          {t("Suchen", "Search", "Buscar")}
        </button>
      </form>
      {searchError ? (
        <p className="workspace-error" role="alert">
          {searchError}
        </p>
      ) : null}
      {results.length > 0 ? (
        <ul className="workspace-search-results">
          {results.map((item) => (
            <li key={`${item.kind}:${item.entityId}`} className="workspace-search-result">
              <strong>{item.title}</strong>
              <span className="muted">{` ${kindLabel(item.kind)} · ${item.workspaceId} · ${timeOf(item.updatedAtUtc)}`}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
