// What the workspace session holds, and the open channel's context; apart from the session so
// that its sides can name them without importing it.
import type { OutboxEntry } from "./channel/workspaceOfflineStore";
import type {
  WorkspaceBootstrap,
  WorkspaceChannel,
  WorkspaceInvitation,
  WorkspaceMessage,
  WorkspaceSearchItem,
  WorkspaceSummary,
  WorkspaceTeam,
} from "./workspaceRecords";

export interface WorkspaceState {
  workspaces: WorkspaceSummary[];
  pendingInvitations: WorkspaceInvitation[];
  canCreateWorkspace: boolean;
  // None means personal mode.
  activeWorkspace: WorkspaceSummary | null;
  bootstrap: WorkspaceBootstrap | null;
  teams: WorkspaceTeam[];
  channels: WorkspaceChannel[];
  activeChannel: WorkspaceChannel | null;
  messages: WorkspaceMessage[];
  outbox: OutboxEntry[];
  searchResults: WorkspaceSearchItem[];
  loading: boolean;
  error: string;
  // The display text of the last list read when it failed, "" once one succeeds: the lists
  // then show what the last good read brought.
  listError: string;
}

export interface ChannelContext {
  version: number;
  workspaceId: string | null;
  channelId: string | null;
}
