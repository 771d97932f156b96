// How a workspace member is named on screen: never by a technical id.
import type { WorkspaceMembership } from "./workspaceRecords";

export const OWNER_FALLBACK = "Workspace-Eigentümer";
export const MEMBER_FALLBACK = "Workspace-Mitglied";

const LONG_HEX = /^[0-9a-f]{24,}$/i;
const UUID_V1_TO_V5 = /^[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/i;
const PREFIXED_ID = /^(usr|user|mem|membership)_[a-z0-9_-]{12,}$/i;

export function isTechnicalUserId(userId: string): boolean {
  return LONG_HEX.test(userId) || UUID_V1_TO_V5.test(userId) || PREFIXED_ID.test(userId);
}

type NamedMember = Pick<WorkspaceMembership, "userId" | "role"> & { displayName?: string | null };

export function memberDisplayName(member: NamedMember, position?: number): string {
  const displayName = (member.displayName ?? "").trim();
  if (displayName) return displayName;
  const userId = (member.userId ?? "").trim();
  if (userId && !isTechnicalUserId(userId)) return userId;
  if (member.role === "owner") return OWNER_FALLBACK;
  return position === undefined ? MEMBER_FALLBACK : `${MEMBER_FALLBACK} ${position}`;
}

// The position shown for an unnamed member is its place in the bootstrap's members, from 1.
function nameAt(members: readonly NamedMember[], index: number): string {
  return index < 0 ? MEMBER_FALLBACK : memberDisplayName(members[index], index + 1);
}

export function memberNameById(members: readonly WorkspaceMembership[], membershipId: string): string {
  return nameAt(members, members.findIndex((member) => member.membershipId === membershipId));
}

export function memberNameByUserId(members: readonly WorkspaceMembership[], userId: string): string {
  return nameAt(members, members.findIndex((member) => member.userId === userId));
}

// For records whose author may be missing, e.g. a system message.
export function memberNameByIdOr(
  members: readonly WorkspaceMembership[],
  membershipId: string | null | undefined,
  fallback: string,
): string {
  return membershipId ? memberNameById(members, membershipId) : fallback;
}
