// What the workspace root hands to every area's screen.
import type { NavigationRequest } from "../../shared/navigation/navigation";
import type { UnreadCounts } from "../messages/useUnreadCounts";
import type { PresenceEntry } from "../realtime/useWorkspacePresence";
import type { WorkspaceAreaId } from "./workspaceAreas";

export interface WorkspaceAreaProps {
  area: WorkspaceAreaId;
  onNavigate: (request: NavigationRequest) => void;
  // The meeting, file or task a navigation request pointed at.
  highlightedId: string | null;
  // A direct or group conversation to open (for the chats area).
  conversationTarget: NavigationRequest | null;
  onConversationTargetHandled: () => void;
  // A linked message of a channel (for the channel pane).
  linkedMessageTarget: NavigationRequest | null;
  onLinkedMessageHandled: () => void;
  // The workspace's presence list, kept by the shell.
  presence: PresenceEntry[];
  // Unread counts of the workspace's channels, kept by the shell while any area is shown.
  channelUnread: UnreadCounts;
}
