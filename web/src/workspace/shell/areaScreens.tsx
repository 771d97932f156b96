// The one place where a workspace area's screen is plugged in. Each screen is loaded lazily
// on first use and receives WorkspaceAreaProps; an area without a screen shows its empty state.
import { lazy } from "react";
import type { ComponentType, LazyExoticComponent } from "react";

import type { WorkspaceAreaProps } from "./areaProps";
import type { WorkspaceAreaId } from "./workspaceAreas";

// Screens take their props type from ./areaProps: importing it from here would close an
// import cycle through the lazy import below.
export type { WorkspaceAreaProps } from "./areaProps";

type AreaScreen = LazyExoticComponent<ComponentType<WorkspaceAreaProps>>;

function lazyArea<M>(load: () => Promise<M>, pick: (module: M) => ComponentType<WorkspaceAreaProps>): AreaScreen {
  return lazy(() => load().then((module) => ({ default: pick(module) })));
}

export const AREA_SCREENS: Partial<Record<WorkspaceAreaId, AreaScreen>> = {
  activity: lazyArea(() => import("./ActivityDashboard"), (m) => m.ActivityDashboard),
  chats: lazyArea(() => import("../chats/WorkspaceConversationsScreen"), (m) => m.ChatsArea),
  channels: lazyArea(() => import("../channels/ChannelsArea"), (m) => m.ChannelsArea),
  teams: lazyArea(() => import("../channels/ChannelsArea"), (m) => m.ChannelsArea),
  files: lazyArea(() => import("../files/FilesArea"), (m) => m.FilesArea),
  notifications: lazyArea(() => import("../notifications/NotificationsArea"), (m) => m.NotificationsArea),
  tasks: lazyArea(() => import("../tasks/TasksArea"), (m) => m.TasksArea),
  meetings: lazyArea(() => import("../meetings/MeetingsArea"), (m) => m.MeetingsArea),
  calendar: lazyArea(() => import("../calendar/WorkspaceCalendarScreen"), (m) => m.WorkspaceCalendarScreen),
  admin: lazyArea(() => import("../admin/WorkspaceAdministrationScreen"), (m) => m.WorkspaceAdministrationScreen),
};
