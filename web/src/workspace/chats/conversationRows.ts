// The rows of the chats list: every active colleague (with the direct conversation, if one
// exists), then every other conversation of the user, in the service's order.
import { memberNameById } from "../memberNames";
import type { WorkspaceMembership } from "../workspaceRecords";
import type { WorkspaceConversation } from "./conversationRecords";

export type ConversationRow =
  | { key: string; member: WorkspaceMembership; conversation: WorkspaceConversation | null }
  | { key: string; member?: undefined; conversation: WorkspaceConversation };

// The direct conversation with a member: exactly two distinct participants, one of them the member.
const isDirectWith = (conversation: WorkspaceConversation, membershipId: string) => {
  const participants = new Set(conversation.participantMembershipIds);
  return conversation.kind === "direct" && participants.size === 2 && participants.has(membershipId);
};

export function conversationRows(
  conversations: readonly WorkspaceConversation[],
  members: readonly WorkspaceMembership[],
  workspaceId: string,
  ownMembershipId: string,
  maySend: boolean,
): ConversationRow[] {
  const mine = conversations.filter((c) => c.workspaceId === workspaceId && c.participantMembershipIds.includes(ownMembershipId));
  const rows: ConversationRow[] = [];
  const shownMembers = new Set<string>();
  const shownConversations = new Set<string>();
  for (const member of members) {
    if (member.status !== "active" || member.membershipId === ownMembershipId || shownMembers.has(member.membershipId)) continue;
    shownMembers.add(member.membershipId);
    const direct = mine.find((c) => !shownConversations.has(c.conversationId) && isDirectWith(c, member.membershipId)) ?? null;
    if (!direct && !maySend) continue;
    if (direct) shownConversations.add(direct.conversationId);
    rows.push({ key: `member:${member.membershipId}`, member, conversation: direct });
  }
  for (const conversation of mine) {
    if (shownConversations.has(conversation.conversationId)) continue;
    shownConversations.add(conversation.conversationId);
    rows.push({ key: `conversation:${conversation.conversationId}`, conversation });
  }
  return rows;
}

export function conversationTitle(conversation: WorkspaceConversation, members: readonly WorkspaceMembership[], ownMembershipId: string): string {
  if (conversation.kind === "group") return conversation.name ?? "";
  const other = conversation.participantMembershipIds.find((id) => id !== ownMembershipId) ?? ownMembershipId;
  return memberNameById(members, other);
}

export function rowTitle(row: ConversationRow, members: readonly WorkspaceMembership[], ownMembershipId: string): string {
  if (row.member) return memberNameById(members, row.member.membershipId);
  return conversationTitle(row.conversation, members, ownMembershipId);
}

export function filterRows(rows: readonly ConversationRow[], filter: string, title: (row: ConversationRow) => string): ConversationRow[] {
  const wanted = filter.trim().toLowerCase();
  return wanted === "" ? [...rows] : rows.filter((row) => title(row).toLowerCase().includes(wanted));
}
