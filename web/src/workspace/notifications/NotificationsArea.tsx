import { useWorkspaces } from "../workspaceStore";
import type { WorkspaceAreaProps } from "../shell/areaProps";
import { WorkspaceNotificationCentre } from "./WorkspaceNotificationCentre";

// The notification centre as the workspace root shows it; nothing crosses workspaces.
export function NotificationsArea({ onNavigate }: WorkspaceAreaProps) {
  const { activeWorkspace, bootstrap } = useWorkspaces();
  const key = `${activeWorkspace?.workspaceId ?? ""}:${bootstrap?.currentMembership?.membershipId ?? ""}`;
  return <WorkspaceNotificationCentre key={key} onNavigate={onNavigate} />;
}
