// Records of the Workspace API as the front end reads them; the service may send more fields.

export interface WorkspaceSummary {
  workspaceId: string;
  name: string;
  slug: string;
  // The signed-in user's role in the workspace.
  role: string;
  createdAtUtc: string;
  updatedAtUtc: string;
}

export interface WorkspaceInvitation {
  invitationId: string;
  workspaceId: string;
  workspaceName: string;
  teams: { name: string }[];
  acceptedAtUtc: string | null;
  revokedAtUtc: string | null;
  expiresAtUtc: string | null;
}

export interface WorkspaceListPage {
  items: WorkspaceSummary[];
  nextCursor: string | null;
  pendingInvitations?: WorkspaceInvitation[];
  // False switches off creation and invitations.
  capabilityEnabled?: boolean;
  canCreate?: boolean;
}

export type WorkspaceRole = "owner" | "admin" | "member" | "guest";

export interface WorkspaceMembership {
  membershipId: string;
  workspaceId: string;
  userId: string;
  displayName?: string | null;
  role: WorkspaceRole | string;
  status: string;
  authorizationVersion: number;
  avatarUrl?: string | null;
}

export interface WorkspaceBootstrap {
  workspace: WorkspaceSummary;
  currentMembership: WorkspaceMembership;
  members: WorkspaceMembership[];
  capabilities: string[];
  serverTimeUtc: string;
}

export interface WorkspaceTeam {
  teamId: string;
  name: string;
  isDefault: boolean;
  isPrivate: boolean;
}

export interface ChannelPostingPolicy {
  publisherMembershipIds: string[];
  allowReplies: boolean;
  allowReactions: boolean;
}

export interface ChannelPermissions {
  canPost: boolean;
  canReply: boolean;
  canReact: boolean;
  canManage: boolean;
}

export type ChannelVisibility = "public" | "private";

export interface WorkspaceChannel {
  channelId: string;
  workspaceId: string;
  teamId: string | null;
  name: string;
  description: string;
  visibility: ChannelVisibility;
  kind: "channel" | "direct" | "group";
  createdByMembershipId: string;
  updatedAtUtc: string;
  // Present on announcement channels.
  postingPolicy: ChannelPostingPolicy | null;
  permissions?: ChannelPermissions;
}

export interface WorkspaceAttachment {
  fileId: string;
  name: string;
  sizeBytes: number;
  versionNumber: number;
  previewKind: string;
}

export interface WorkspaceMessage {
  messageId: string;
  workspaceId: string;
  channelId: string;
  parentMessageId: string | null;
  senderMembershipId: string;
  text: string;
  createdAtUtc: string;
  updatedAtUtc: string;
  version: number;
  isDeleted: boolean;
  isPinned: boolean;
  attachments: WorkspaceAttachment[];
  meetingId?: string | null;
}

export interface WorkspaceSearchItem {
  // "message", "member" or another kind, shown as a file.
  kind: string;
  title: string;
  workspaceId: string;
  entityId: string;
  updatedAtUtc: string;
}

export interface WorkspaceRequestInit {
  method: string;
  path: string;
  body?: unknown;
}
