// The one place where a workspace area's screen is plugged in. Each screen is loaded lazily
// on first use and receives WorkspaceAreaProps; an area without a screen shows its empty state.
import { lazy } from "react";
import type { ComponentType, LazyExoticComponent } from "react";

import type { NavigationRequest } from "../../app/root/navigation";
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
}

type AreaScreen = LazyExoticComponent<ComponentType<WorkspaceAreaProps>>;

function lazyArea<M>(load: () => Promise<M>, pick: (module: M) => ComponentType<WorkspaceAreaProps>): AreaScreen {
  return lazy(() => load().then((module) => ({ default: pick(module) })));
}

export const AREA_SCREENS: Partial<Record<WorkspaceAreaId, AreaScreen>> = {
  activity: lazyArea(() => import("./ActivityDashboard"), (m) => m.ActivityDashboard),
  channels: lazyArea(() => import("../channels/ChannelsArea"), (m) => m.ChannelsArea),
  teams: lazyArea(() => import("../channels/ChannelsArea"), (m) => m.ChannelsArea),
  files: lazyArea(() => import("../files/FilesArea"), (m) => m.FilesArea),
  notifications: lazyArea(() => import("../notifications/NotificationsArea"), (m) => m.NotificationsArea),
  tasks: lazyArea(() => import("../tasks/TasksArea"), (m) => m.TasksArea),
  calendar: lazyArea(() => import("../calendar/WorkspaceCalendarScreen"), (m) => m.WorkspaceCalendarScreen),
  admin: lazyArea(() => import("../admin/WorkspaceAdministrationScreen"), (m) => m.WorkspaceAdministrationScreen),
};
