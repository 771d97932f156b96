import { useId, useState } from "react";

import { useLocale } from "../../shared/locale";
import type { AccountCandidate } from "./adminRecords";
import { invitationState, invitationTeamIds, invitationTeamNames, summaryTeamNames } from "./invitationModel";
import type { AdministrationModel } from "./useAdministration";
import { invitationLink } from "./webAdminLink";

export const INVITE_TEAM_KEY = "tavelo.workspace.inviteTeamId";

// The team the directory asked to invite into, read once and removed at once.
export function takeInviteTeam(): string | null {
  try {
    const teamId = window.sessionStorage.getItem(INVITE_TEAM_KEY);
    window.sessionStorage.removeItem(INVITE_TEAM_KEY);
    return teamId && teamId.trim() !== "" ? teamId : null;
  } catch {
    return null;
  }
}

type Text = [string, string, string];
const ROLE_LABELS: Record<string, Text> = {
  admin: ["Administrator", "Administrator", "Administrador"],
  member: ["Mitglied", "Member", "Miembro"],
  guest: ["Gast", "Guest", "Invitado"],
};

export function InvitationSection({ model, preselectedTeamId }: { model: AdministrationModel; preselectedTeamId: string | null }) {
  const { t, languageTag } = useLocale();
  const ids = useId();
  const { store, api, busy, run, rights } = model;
  const teams = store.teams;
  const [email, setEmail] = useState("");
  const [role, setRole] = useState("member");
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(preselectedTeamId ? [preselectedTeamId] : []));
  const [candidates, setCandidates] = useState<AccountCandidate[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);

  const dropCandidates = () => {
    setCandidates([]);
    setChosen(null);
  };
  const roleLabel = (value: string) => t(...(ROLE_LABELS[value] ?? [value, value, value]));
  const summaryNames = summaryTeamNames(role, ticked, teams);
  const address = email.trim().toLowerCase();
  const needsChoice = candidates.length > 0;

  const send = () => {
    if (address === "" || busy || (needsChoice && !chosen)) return;
    if (role === "guest" && ![...ticked].some((id) => teams.some((team) => team.teamId === id))) {
      model.setError(t("Wähle für einen Gast mindestens ein Team aus.", "Select at least one team for a guest.", "Selecciona al menos un equipo para un invitado."));
      return;
    }
    const teamIds = invitationTeamIds(role, ticked, teams);
    const sentText = t(
      "Einladung versendet oder vorhandenes Mitglied zugeordnet.",
      "Invitation sent or existing member assigned.",
      "Invitación enviada o miembro existente asignado.",
    );
    void run(
      () => api.resolveInvitation(email, role, teamIds, needsChoice ? chosen : null),
      (reply) => (reply?.kind === "selectionRequired" ? null : sentText),
      async (reply) => {
        if (reply?.kind === "selectionRequired") {
          const offered = Array.isArray(reply.candidates) ? reply.candidates : [];
          if (offered.length < 2) {
            dropCandidates();
            throw new Error(t("Die Kontenauswahl konnte nicht geladen werden.", "The account selection could not be loaded.", "No se pudo cargar la selección de cuentas."));
          }
          setCandidates(offered);
          setChosen(null);
          return;
        }
        setEmail("");
        setTicked(new Set());
        dropCandidates();
        if (reply?.kind === "existingMember") await store.reloadActive();
        await model.loadInvitations();
      },
    );
  };

  return (
    <section className="workspace-admin-section" aria-labelledby={`${ids}-heading`}>
      <h2 id={`${ids}-heading`}>{t("Einladen", "Invite", "Invitar")}</h2>
      <form
        className="workspace-admin-invite"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <label htmlFor={`${ids}-email`}>{t("E-Mail-Adresse", "E-mail address", "Correo electrónico")}</label>
        <input
          id={`${ids}-email`}
          type="email"
          placeholder="name@example.com"
          value={email}
          onChange={(event) => {
            setEmail(event.target.value);
            dropCandidates();
          }}
        />
        <label htmlFor={`${ids}-role`}>{t("Rolle", "Role", "Rol")}</label>
        <select
          id={`${ids}-role`}
          value={role}
          onChange={(event) => {
            setRole(event.target.value);
            dropCandidates();
          }}
        >
          {rights.owner ? <option value="admin">{roleLabel("admin")}</option> : null}
          <option value="member">{roleLabel("member")}</option>
          <option value="guest">{roleLabel("guest")}</option>
        </select>
        <fieldset className="workspace-admin-invite__teams">
          <legend>{t("Teams bei Annahme", "Teams on acceptance", "Equipos al aceptar")}</legend>
          {teams.map((team) => {
            const locked = team.isDefault && role !== "guest";
            return (
              <label key={team.teamId}>
                <input
                  type="checkbox"
                  checked={locked || ticked.has(team.teamId)}
                  disabled={locked}
                  onChange={() => {
                    const next = new Set(ticked);
                    if (next.has(team.teamId)) next.delete(team.teamId);
                    else next.add(team.teamId);
                    setTicked(next);
                  }}
                />
                {team.name}
                {team.isDefault ? t(" (Standard)", " (Default)", " (Predeterminado)") : ""}
              </label>
            );
          })}
        </fieldset>
        <p className="muted">
          {role === "guest"
            ? t("Gäste erhalten nur ausdrücklich zugewiesene Zugriffe.", "Guests only receive explicitly assigned access.", "Los invitados solo reciben accesos asignados explícitamente.")
            : t(
                "Nach Annahme gehört die Person automatisch zum Standardteam „Allgemein“.",
                "After accepting, the person automatically joins the default team “General”.",
                "Tras aceptar, la persona se une automáticamente al equipo predeterminado «General».",
              )}
        </p>
        {address !== "" ? (
          <p className="workspace-admin-invite__summary">
            {t("Vor dem Senden:", "Before sending:", "Antes de enviar:")} {address} · {roleLabel(role)} ·{" "}
            {summaryNames.length > 0 ? summaryNames.join(" + ") : t("noch kein Team", "no team yet", "aún sin equipo")}
          </p>
        ) : null}
        {needsChoice ? (
          <fieldset className="workspace-admin-invite__accounts">
            <legend>
              {t(
                "Mehrere Konten gefunden – richtiges Konto auswählen",
                "Multiple accounts found – select the correct account",
                "Se encontraron varias cuentas: elige la correcta",
              )}
            </legend>
            {candidates.map((candidate) => (
              <label key={candidate.userId}>
                <input
                  type="radio"
                  name={`${ids}-account`}
                  checked={chosen === candidate.userId}
                  onChange={() => setChosen(candidate.userId)}
                />
                {candidate.displayName} <span className="muted">{t("Referenz", "Reference", "Referencia")} {candidate.accountReference}</span>
              </label>
            ))}
          </fieldset>
        ) : null}
        <button type="submit" className="primary-button" disabled={busy || address === "" || (needsChoice && !chosen)}>
          {needsChoice ? t("Konto einladen", "Invite account", "Invitar cuenta") : t("Einladen", "Invite", "Invitar")}
        </button>
      </form>
      <InvitationList model={model} languageTag={languageTag} />
    </section>
  );
}

function InvitationList({ model, languageTag }: { model: AdministrationModel; languageTag: string }) {
  const { t } = useLocale();
  const { invitations, store, api, busy, run, workspaceId } = model;
  if (invitations.length === 0) return null;
  const now = Date.now();
  const STATES: Record<string, Text> = {
    accepted: ["Angenommen", "Accepted", "Aceptada"],
    revoked: ["Widerrufen", "Revoked", "Revocada"],
    expired: ["Abgelaufen", "Expired", "Caducada"],
    pending: ["Offen", "Pending", "Pendiente"],
  };
  return (
    <ul className="workspace-admin-invitations">
      {invitations.map((invitation) => {
        const state = invitationState(invitation, now);
        const names = invitationTeamNames(invitation, store.teams);
        const who = invitation.inviteeEmail || invitation.inviteeUserId || "";
        return (
          <li key={invitation.invitationId} className="workspace-admin-invitation" data-state={state}>
            <span className="workspace-admin-invitation__who">{who}</span>
            <span>{names.length > 0 ? names.join(" + ") : t("Kein Team", "No team", "Sin equipo")}</span>
            <span>
              {t("gültig bis", "valid until", "válida hasta")}{" "}
              {invitation.expiresAtUtc ? new Date(invitation.expiresAtUtc).toLocaleDateString(languageTag) : "–"}
            </span>
            <span className="workspace-admin-invitation__state">{t(...STATES[state])}</span>
            {state === "pending" ? (
              <span className="workspace-admin-invitation__actions">
                <button
                  type="button"
                  disabled={busy}
                  onClick={() => void run(() => api.resendInvitation(invitation.invitationId), t("Einladung erneut gesendet.", "Invitation sent again.", "Invitación reenviada."))}
                >
                  {t("Erneut", "Resend", "Reenviar")}
                </button>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() =>
                    void run(
                      () => writeClipboard(invitationLink(workspaceId, invitation.invitationId)),
                      null,
                    )
                  }
                >
                  Link
                </button>
                <button
                  type="button"
                  disabled={busy}
                  onClick={() =>
                    void run(
                      () => api.revokeInvitation(invitation.invitationId),
                      t("Einladung widerrufen.", "Invitation revoked.", "Invitación revocada."),
                      model.loadInvitations,
                    )
                  }
                >
                  {t("Widerrufen", "Revoke", "Revocar")}
                </button>
              </span>
            ) : null}
          </li>
        );
      })}
    </ul>
  );
}

export function writeClipboard(text: string): Promise<void> {
  if (!navigator.clipboard?.writeText) return Promise.reject(new Error("Die Zwischenablage ist nicht verfügbar."));
  return navigator.clipboard.writeText(text);
}
