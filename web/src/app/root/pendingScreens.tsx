// Screens and companions the root mounts whose features are not part of this build yet. Each
// keeps the props the root passes, so the real component drops in where it is imported.
import type { ReactNode } from "react";

import { AutomationPanel } from "../../workspace/automation/AutomationGrantsPanel";
import { useWorkspaces } from "../../workspace/workspaceStore";
import { useLocale } from "../locale";
import type { NativePushRegistrationResult } from "../personalApi/records";
import type { NavigationProps, NavigationRequest } from "./navigation";
import type { SectionId } from "./sections";

export { MediaLibrary } from "../../personal/library";
export { PersonalChannels } from "../../personal/channels/PersonalChannels";

export function EmptySection({ title }: { title: ReactNode }) {
  const { t } = useLocale();
  return (
    <section className="app-empty-state" aria-label={typeof title === "string" ? title : undefined}>
      <h1 className="app-empty-state__title">{title}</h1>
      <p className="muted">
        {t(
          "Dieser Bereich ist in dieser Version noch nicht verfügbar.",
          "This section is not available in this version yet.",
          "Esta sección aún no está disponible en esta versión.",
        )}
      </p>
    </section>
  );
}

export { PersonalConversations } from "../../personal/conversations/PersonalConversations";

export { HelpPage } from "../desktop/HelpPage";

export interface WorkspaceRootProps extends NavigationProps {
  area: SectionId;
  onAreaChange: (section: SectionId) => void;
}

export function WorkspaceRoot({ area }: WorkspaceRootProps) {
  const { t } = useLocale();
  const { activeWorkspace } = useWorkspaces();
  const title =
    area === "notifications"
      ? t("Benachrichtigungen", "Notifications", "Notificaciones")
      : t("Workspace", "Workspace", "Workspace");
  return (
    <div className="workspace-root">
      {area === "activity" && activeWorkspace && <AutomationPanel />}
      <EmptySection title={title} />
    </div>
  );
}

export interface InvitationHandlerProps {
  invitation?: NavigationRequest["workspaceInvitation"];
  onDone: () => void;
}

export function InvitationHandler(_props: InvitationHandlerProps) {
  return null;
}

export interface WorkspaceNotifierProps {
  onUnreadCountChange: (count: number) => void;
}

export function WorkspaceNotifier(_props: WorkspaceNotifierProps) {
  return null;
}

export interface PersonalNotificationCentreProps {
  userId?: string;
  open: boolean;
  pushRegistration: NativePushRegistrationResult | null;
  onNavigate: (request: NavigationRequest) => void;
  onUnreadCountChange: (count: number) => void;
  onClose: () => void;
}

export function PersonalNotificationCentre(_props: PersonalNotificationCentreProps) {
  return null;
}

export { ReleaseNotice } from "../updates/ReleaseNotice";
