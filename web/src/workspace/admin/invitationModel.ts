// What the invitation form and list show: team choices, the summary and each invitation's state.
import type { WorkspaceTeam } from "../workspaceRecords";
import type { AdminInvitation } from "./adminRecords";

const unique = (names: string[]) => [...new Set(names)];

// The teams an invitation of this role is sent with: a non-guest always joins the default teams.
export function invitationTeamIds(role: string, ticked: ReadonlySet<string>, teams: readonly WorkspaceTeam[]): string[] {
  const ids = new Set(ticked);
  if (role !== "guest") for (const team of teams) if (team.isDefault) ids.add(team.teamId);
  return [...ids].filter((id) => teams.some((team) => team.teamId === id)).sort();
}

// The names of the form's summary: default teams unless a guest, then the ticked ones.
export function summaryTeamNames(role: string, ticked: ReadonlySet<string>, teams: readonly WorkspaceTeam[]): string[] {
  const defaults = role === "guest" ? [] : teams.filter((team) => team.isDefault);
  const chosen = teams.filter((team) => ticked.has(team.teamId));
  return unique([...defaults, ...chosen].map((team) => team.name));
}

// The teams an invitation names: a guest's own teams, else the default teams and then its others.
export function invitationTeamNames(invitation: Pick<AdminInvitation, "role" | "teamIds">, teams: readonly WorkspaceTeam[]): string[] {
  const own = teams.filter((team) => (invitation.teamIds ?? []).includes(team.teamId));
  if (invitation.role === "guest") return unique(own.map((team) => team.name));
  const defaults = teams.filter((team) => team.isDefault);
  return unique([...defaults, ...own].map((team) => team.name));
}

export type InvitationState = "accepted" | "revoked" | "expired" | "pending";

export function invitationState(invitation: AdminInvitation, now: number): InvitationState {
  if (invitation.acceptedAtUtc) return "accepted";
  if (invitation.revokedAtUtc) return "revoked";
  const expires = invitation.expiresAtUtc ? Date.parse(invitation.expiresAtUtc) : Number.NaN;
  if (Number.isFinite(expires) && expires < now) return "expired";
  return "pending";
}
