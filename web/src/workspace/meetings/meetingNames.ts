// Names and initials of meeting participants.
import { memberNameById } from "../memberNames";
import type { WorkspaceMembership } from "../workspaceRecords";
import type { Text } from "../localeText";

export const UNKNOWN_MEMBER: Text = ["Workspace-Mitglied", "Workspace member", "Miembro del workspace"];

export function participantName(members: readonly WorkspaceMembership[], membershipId: string, unknown: string): string {
  return members.some((member) => member.membershipId === membershipId) ? memberNameById(members, membershipId) : unknown;
}

// The first letters of the first two words, in upper case.
export function participantInitials(name: string): string {
  return name
    .trim()
    .split(/\s+/)
    .slice(0, 2)
    .map((word) => [...word][0] ?? "")
    .join("")
    .toUpperCase();
}
