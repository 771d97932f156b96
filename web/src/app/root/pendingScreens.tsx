// Screens and companions the root mounts whose features are not part of this build yet. Each
// keeps the props the root passes, so the real component drops in where it is imported.
import { WorkspaceInvitationInbox } from "../../workspace/shell/WorkspaceInvitationInbox";
import type { NavigationRequest } from "./navigation";

export { MediaLibrary } from "../../personal/library";
export { PersonalChannels } from "../../personal/channels/PersonalChannels";

export { PersonalConversations } from "../../personal/conversations/PersonalConversations";

export { HelpPage } from "../desktop/HelpPage";

export { WorkspaceRoot } from "../../workspace/shell/WorkspaceRoot";
export type { WorkspaceRootProps } from "../../workspace/shell/WorkspaceRoot";

export interface InvitationHandlerProps {
  invitation?: NavigationRequest["workspaceInvitation"];
  onDone: () => void;
}

export function InvitationHandler({ invitation, onDone }: InvitationHandlerProps) {
  return <WorkspaceInvitationInbox target={invitation} onHandled={onDone} />;
}

export interface WorkspaceNotifierProps {
  onUnreadCountChange: (count: number) => void;
}

export function WorkspaceNotifier(_props: WorkspaceNotifierProps) {
  return null;
}

export { PersonalNotificationCentre } from "../../personal/notifications/PersonalNotificationCentre";
export type { PersonalNotificationCentreProps } from "../../personal/notifications/PersonalNotificationCentre";

export { ReleaseNotice } from "../updates/ReleaseNotice";
