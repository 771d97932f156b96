// Companions the root mounts whose features are not part of this build yet. Each keeps the
// props the root passes, so the real component drops in where it is imported. Screens and
// companions that are built are registered lazily in lazyAreas.tsx instead.
import { Suspense } from "react";

import { WorkspaceInvitationInbox, WorkspaceNotifier as LazyWorkspaceNotifier } from "./lazyAreas";
import type { NavigationRequest } from "../../shared/navigation/navigation";

export interface InvitationHandlerProps {
  invitation?: NavigationRequest["workspaceInvitation"];
  onDone: () => void;
}

export function InvitationHandler({ invitation, onDone }: InvitationHandlerProps) {
  return (
    <Suspense fallback={null}>
      <WorkspaceInvitationInbox target={invitation} onHandled={onDone} />
    </Suspense>
  );
}

export interface WorkspaceNotifierProps {
  onUnreadCountChange: (count: number) => void;
}

// The notifier loads as its own chunk; the root keeps rendering it from here.
export function WorkspaceNotifier(props: WorkspaceNotifierProps) {
  return (
    <Suspense fallback={null}>
      <LazyWorkspaceNotifier {...props} />
    </Suspense>
  );
}

export { ReleaseNotice } from "../../app-screens/updates/ReleaseNotice";
