// Every screen a signed-in user reaches after start-up is registered here and loads as a chunk
// of its own the first time it is shown, so the module that draws the sign-in screen stays
// small. Add a new area the same way, one line each, and import it from this module only:
//
//   export const CallScreen = lazyArea(() => import("../../personal/calls/CallScreen"), "CallScreen");
//
// Workspace areas plug into the workspace root the same way, in workspace/shell/areaScreens.tsx.
// The root renders areas inside a Suspense boundary (`AreaLoading` while a chunk loads). A
// static import of an area's module anywhere in the root would pull it back into the main
// module; the lint config refuses those imports outside this file.
import { lazy } from "react";
import type { ComponentType, LazyExoticComponent } from "react";

import { useLocale } from "../../shared/locale";

// React's `lazy` takes any component type and keeps its props; so does this.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type AnyComponent = ComponentType<any>;

export function lazyArea<Module extends Record<Name, AnyComponent>, Name extends keyof Module>(
  load: () => Promise<Module>,
  name: Name,
): LazyExoticComponent<Module[Name]> {
  return lazy(() => load().then((module) => ({ default: module[name] })));
}

export const AccountPages = lazyArea(() => import("../../app-screens/account/AccountPages"), "AccountPages");
export const HelpPage = lazyArea(() => import("../../app-screens/desktop/HelpPage"), "HelpPage");
export const MediaLibrary = lazyArea(() => import("../../personal/library/MediaLibrary"), "MediaLibrary");
export const PersonalChannels = lazyArea(() => import("../../personal/channels/PersonalChannels"), "PersonalChannels");
export const PersonalConversations = lazyArea(
  () => import("../../personal/conversations/PersonalConversations"),
  "PersonalConversations",
);
// Companions mounted beside the area (render them inside a Suspense boundary of their own,
// with no fallback).
export const PersonalNotificationCentre = lazyArea(
  () => import("../../personal/notifications/PersonalNotificationCentre"),
  "PersonalNotificationCentre",
);
export const WorkspaceInvitationInbox = lazyArea(
  () => import("../../workspace/shell/WorkspaceInvitationInbox"),
  "WorkspaceInvitationInbox",
);
export const WorkspaceNotifier = lazyArea(() => import("../../workspace/notifier/WorkspaceNotifier"), "WorkspaceNotifier");
export const WorkspaceRoot = lazyArea(() => import("../../workspace/shell/WorkspaceRoot"), "WorkspaceRoot");

export function AreaLoading() {
  const { t } = useLocale();
  return (
    <div className="app-area-loading" role="status">
      {t("Wird geladen …", "Loading…", "Cargando…")}
    </div>
  );
}
