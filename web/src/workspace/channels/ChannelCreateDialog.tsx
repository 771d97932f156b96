import { useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { memberDisplayName } from "../memberNames";
import { ModalDialog } from "../messages/ModalDialog";
import { useWorkspaces } from "../workspaceStore";
import { mayCreate } from "./channelRights";

export const MAX_PUBLISHERS = 20;

export interface ChannelCreateDialogProps {
  kind: "team" | "channel";
  teamId?: string;
  onClose: () => void;
}

export function ChannelCreateDialog({ kind, teamId, onClose }: ChannelCreateDialogProps) {
  const { t } = useLocale();
  const { teams, bootstrap, loading, createTeam, createChannel } = useWorkspaces();
  const defaultTeam = teams.find((team) => team.isDefault)?.teamId ?? "";
  const [name, setName] = useState("");
  const [isPrivate, setPrivate] = useState(false);
  const [team, setTeam] = useState(teamId ?? defaultTeam);
  const [announcement, setAnnouncement] = useState(false);
  const [publishers, setPublishers] = useState<string[]>([]);
  const [allowReplies, setAllowReplies] = useState(true);
  const [allowReactions, setAllowReactions] = useState(true);
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState("");
  const own = bootstrap?.currentMembership?.membershipId;
  const candidates = (bootstrap?.members ?? []).filter((m) => m.status === "active" && m.role === "member" && m.membershipId !== own);
  const title = kind === "team" ? t("Team erstellen", "Create team", "Crear equipo") : t("Kanal erstellen", "Create channel", "Crear canal");
  const trimmed = name.trim();

  const submit = async () => {
    if (!mayCreate(bootstrap) || creating) return;
    setCreating(true);
    setError("");
    try {
      if (kind === "team") await createTeam(trimmed, isPrivate);
      else
        await createChannel(
          trimmed,
          isPrivate ? "private" : "public",
          team,
          announcement ? { publisherMembershipIds: publishers, allowReplies, allowReactions } : undefined,
        );
      setName("");
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setCreating(false);
    }
  };

  return (
    <ModalDialog className="workspace-create-dialog" title={title} onEscape={onClose}>
      <header className="tavelo-modal__header">
        <h2>{title}</h2>
        <button type="button" onClick={onClose}>{t("Schließen", "Close", "Cerrar")}</button>
      </header>
      <form
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <input
          required
          minLength={2}
          maxLength={100}
          value={name}
          placeholder={kind === "team" ? t("Teamname", "Team name", "Nombre del equipo") : t("Kanalname", "Channel name", "Nombre del canal")}
          aria-label={kind === "team" ? t("Teamname", "Team name", "Nombre del equipo") : t("Kanalname", "Channel name", "Nombre del canal")}
          onChange={(event) => setName(event.target.value)}
        />
        {kind === "channel" && (
          <label>
            Team
            <select value={team} onChange={(event) => setTeam(event.target.value)}>
              <option value="">{t("Workspace-Kanal", "Workspace channel", "Canal del workspace")}</option>
              {teams.map((item) => (
                <option key={item.teamId} value={item.teamId}>
                  {item.name}
                  {item.isDefault ? t(" (Standard)", " (Default)", " (Predeterminado)") : ""}
                </option>
              ))}
            </select>
          </label>
        )}
        <label>
          <input type="checkbox" checked={isPrivate} onChange={(event) => setPrivate(event.target.checked)} />
          {t("Privat", "Private", "Privado")}
        </label>
        {kind === "channel" && (
          <label>
            <input type="checkbox" checked={announcement} onChange={(event) => setAnnouncement(event.target.checked)} />
            {t("Ankündigungskanal", "Announcement channel", "Canal de anuncios")}
          </label>
        )}
        {kind === "channel" && announcement && (
          <fieldset className="workspace-announcement-policy">
            <legend>{t("Veröffentlichen und antworten", "Publishing and replies", "Publicación y respuestas")}</legend>
            <p className="muted">
              {t(
                "Du und Workspace-Admins können veröffentlichen. Weitere Publisher erhalten Zugriff auf diesen Kanal.",
                "You and workspace admins can publish. Additional publishers receive access to this channel.",
                "Tú y los administradores del workspace podéis publicar. Los publicadores adicionales reciben acceso a este canal.",
              )}
            </p>
            {candidates.map((member, index) => {
              const chosen = publishers.includes(member.membershipId);
              return (
                <label key={member.membershipId}>
                  <input
                    type="checkbox"
                    checked={chosen}
                    disabled={!chosen && publishers.length >= MAX_PUBLISHERS}
                    onChange={(event) =>
                      setPublishers((list) => (event.target.checked ? [...list, member.membershipId] : list.filter((id) => id !== member.membershipId)))
                    }
                  />
                  {memberDisplayName(member, index + 1)}
                </label>
              );
            })}
            <label>
              <input type="checkbox" checked={allowReplies} onChange={(event) => setAllowReplies(event.target.checked)} />
              {t("Antworten erlauben", "Allow replies", "Permitir respuestas")}
            </label>
            <label>
              <input type="checkbox" checked={allowReactions} onChange={(event) => setAllowReactions(event.target.checked)} />
              {t("Reaktionen erlauben", "Allow reactions", "Permitir reacciones")}
            </label>
          </fieldset>
        )}
        {error !== "" && (
          <p className="workspace-error" role="alert">
            {readableFailure(error, t)}
          </p>
        )}
        <button type="submit" className="primary" disabled={creating || loading || trimmed.length < 2}>
          {t("Erstellen", "Create", "Crear")}
        </button>
      </form>
    </ModalDialog>
  );
}
