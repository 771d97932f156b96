// The direct and group conversations of a workspace as the chats area reads them, and the
// checks on what it reads: all pages of the list, a bootstrap still of this active member.
import { workspacePath } from "../workspaceCommands";
import type { WorkspaceBootstrap } from "../workspaceRecords";
import { readPages } from "../pagedRead";
import type { WorkspaceRequest } from "../pagedRead";

export interface WorkspaceConversation {
  conversationId: string;
  workspaceId: string;
  kind: "direct" | "group" | string;
  name: string | null;
  participantMembershipIds: string[];
}

export const CHAT_PAGINATION_STUCK = "Workspace chat pagination did not advance.";
export const SESSION_INACTIVE = "Die Workspace-Sitzung ist nicht mehr aktiv.";
export const CONVERSATION_UNAVAILABLE = ["Dieses Gespräch ist nicht verfügbar.", "This conversation is unavailable.", "Esta conversación no está disponible."] as const;

const WRITING_ROLES = new Set(["owner", "admin", "member"]);

export const conversationsPath = (workspaceId: string) => `${workspacePath(workspaceId)}/conversations`;

// Every page of the list; a cursor that comes back would read the same pages for ever.
export async function readAllConversations(request: WorkspaceRequest, path: string): Promise<WorkspaceConversation[]> {
  const { items, truncated } = await readPages<WorkspaceConversation>(request, path);
  if (truncated) throw new Error(CHAT_PAGINATION_STUCK);
  return items;
}

export function checkBootstrap(bootstrap: WorkspaceBootstrap | null | undefined, workspaceId: string): WorkspaceBootstrap {
  if (bootstrap?.workspace?.workspaceId !== workspaceId || bootstrap.currentMembership?.status !== "active") {
    throw new Error(SESSION_INACTIVE);
  }
  return bootstrap;
}

export const mayWriteIn = (bootstrap: WorkspaceBootstrap | null | undefined) => WRITING_ROLES.has(bootstrap?.currentMembership?.role ?? "");

// A conversation read through the channel route names its id `channelId`.
export function conversationFromChannel(record: unknown, workspaceId: string, id: string): WorkspaceConversation | null {
  const channel = record as { workspaceId?: unknown; channelId?: unknown; kind?: unknown; name?: unknown; participantMembershipIds?: unknown } | null;
  if (!channel || channel.workspaceId !== workspaceId || channel.channelId !== id || (channel.kind !== "direct" && channel.kind !== "group")) return null;
  return {
    conversationId: id,
    workspaceId,
    kind: channel.kind,
    name: typeof channel.name === "string" ? channel.name : null,
    participantMembershipIds: Array.isArray(channel.participantMembershipIds) ? (channel.participantMembershipIds as string[]) : [],
  };
}
