import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";

import { useAutomationNavigation, useOsDeepLinks } from "./deepLinkSources";
import { useLaunchAtLoginFirstRun } from "../../app-screens/desktop/launchAtLoginFirstRun";
import { useLocale } from "../../shared/locale";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { KeychainNotice } from "../../app-screens/signin/KeychainNotice";
import { LoginScreen } from "../../app-screens/signin/LoginScreen";
import { PairingDialog } from "../../app-screens/signin/PairingDialog";
import { useUpdatePoller } from "../../app-screens/updates/updateStore";
import { useWorkspaces } from "../../workspace/workspaceStore";
import type { WorkspaceSummary } from "../../workspace/workspaceStore";
import { documentTheme, saveTheme } from "./appearance";
import type { Theme } from "./appearance";
import { AppFrame } from "./AppFrame";
import { DesktopOnlyView } from "./DesktopOnlyView";
import { newRequestId } from "../../shared/navigation/navigation";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import {
  AccountPages,
  AreaLoading,
  HelpPage,
  MediaLibrary,
  PersonalChannels,
  PersonalConversations,
  PersonalNotificationCentre,
  WorkspaceRoot,
} from "./lazyAreas";
import { InvitationHandler, ReleaseNotice, WorkspaceNotifier } from "./pendingScreens";
import { WorkspaceListNotice } from "./WorkspaceListNotice";
import { useApplicationTheme, useBackgroundWebLock, usePushRegistration, useVisibleRestartRestore } from "./rootEffects";
import { sectionForArea, workspaceAreaFor } from "../../shared/navigation/sections";
import type { SectionId } from "../../shared/navigation/sections";

type SwitchError = "" | "unavailable" | "unopened";

export function DesktopApp() {
  const { native } = useDesktopAuth();
  // Outside the shell nothing that needs it may run, so the shell's root is not even mounted.
  return native ? <ShellRoot /> : <DesktopOnlyView />;
}

function ShellRoot() {
  const auth = useDesktopAuth();
  const [theme, setTheme] = useState<Theme>(() => documentTheme());

  useApplicationTheme(theme);
  useLaunchAtLoginFirstRun();
  useBackgroundWebLock();
  useVisibleRestartRestore();
  useUpdatePoller();

  const onToggleTheme = useCallback(() => {
    const next: Theme = theme === "dark" ? "light" : "dark";
    saveTheme(next);
    setTheme(next);
  }, [theme]);

  if (!auth.authenticated) {
    return (
      <div className="desktop-login-stack">
        <ReleaseNotice />
        <LoginScreen />
      </div>
    );
  }
  // Everything a signed-in user did (section, request, switch state, attempted links) ends
  // with the session: the next user starts from a fresh root.
  return <SignedInRoot key={auth.session?.userId ?? ""} theme={theme} onToggleTheme={onToggleTheme} />;
}

interface SignedInRootProps {
  theme: Theme;
  onToggleTheme: () => void;
}

function SignedInRoot({ theme, onToggleTheme }: SignedInRootProps) {
  const { t } = useLocale();
  const auth = useDesktopAuth();
  const store = useWorkspaces();
  const personalApi = usePersonalApi();

  const [section, setSection] = useState<SectionId>("chats");
  const [request, setRequest] = useState<NavigationRequest | null>(null);
  // Every user navigation increments it; a slow workspace selection applies only while it is unchanged.
  const generation = useRef(0);
  const attempted = useRef(new Set<string>());
  const [pendingWorkspaceId, setPendingWorkspaceId] = useState<string | null>(null);
  const [switchError, setSwitchError] = useState<SwitchError>("");
  const [personalNotificationsOpen, setPersonalNotificationsOpen] = useState(false);
  const [notificationPanelHost, setNotificationPanelHost] = useState<HTMLElement | null>(null);
  const [personalUnread, setPersonalUnread] = useState(0);
  const [workspaceUnread, setWorkspaceUnread] = useState(0);

  const { activeWorkspace, workspaces, loading, select, usePersonal: selectPersonal } = store;

  // Every navigation also closes the personal notification panel: it belongs to the screen
  // it was opened over.
  const startNavigation = useCallback(() => {
    generation.current += 1;
    setPendingWorkspaceId(null);
    setSwitchError("");
    setPersonalNotificationsOpen(false);
    return generation.current;
  }, []);

  const onNavigate = useCallback(
    (next: NavigationRequest) => {
      startNavigation();
      if (!next.workspaceId) selectPersonal({ persist: false });
      setSection(next.workspaceId ? sectionForArea(next.workspaceArea) : next.section);
      setRequest(next);
    },
    [startNavigation, selectPersonal],
  );

  const pushRegistration = usePushRegistration(auth.authenticated, personalApi);
  useOsDeepLinks(auth.authenticated, onNavigate);
  useAutomationNavigation(auth.authenticated, onNavigate);

  // Opens the workspace a request points at, once per request.
  useEffect(() => {
    if (!request?.workspaceId) return;
    if (activeWorkspace?.workspaceId === request.workspaceId) return;
    if (loading || attempted.current.has(request.id)) return;
    attempted.current.add(request.id);
    const target = workspaces.find((workspace) => workspace.workspaceId === request.workspaceId);
    if (!target) {
      setSwitchError("unavailable");
      return;
    }
    const started = generation.current;
    const failed = () => {
      if (generation.current === started) setSwitchError("unopened");
    };
    select(target, { persist: false }).then((selected) => {
      if (!selected) failed();
    }, failed);
  }, [request, workspaces, loading, activeWorkspace, select]);

  const onNavigationHandled = useCallback((requestId: string) => {
    setRequest((current) => (current?.id === requestId ? null : current));
  }, []);

  const onSectionChange = useCallback(
    (next: SectionId) => {
      startNavigation();
      setRequest(null);
      setSection(next);
    },
    [startNavigation],
  );

  const switchToPersonal = useCallback(
    (next: SectionId) => {
      startNavigation();
      setRequest(null);
      selectPersonal();
      setSection(next);
    },
    [startNavigation, selectPersonal],
  );

  const onUseWorkspace = useCallback(
    (workspace: WorkspaceSummary) => {
      const started = startNavigation();
      setPendingWorkspaceId(workspace.workspaceId);
      setRequest(null);
      const current = () => generation.current === started;
      select(workspace)
        .then(
          (selected) => {
            if (!current()) return;
            if (selected) setSection("chats");
            else setSwitchError("unopened");
          },
          () => {
            if (current()) setSwitchError("unopened");
          },
        )
        .finally(() => {
          if (current()) setPendingWorkspaceId(null);
        });
    },
    [startNavigation, select],
  );

  const onNotificationsClick = useCallback(() => {
    if (!activeWorkspace) {
      setPersonalNotificationsOpen((open) => !open);
      return;
    }
    onNavigate({
      id: newRequestId(),
      section: "workspaces",
      workspaceId: activeWorkspace.workspaceId,
      workspaceArea: "notifications",
    });
  }, [activeWorkspace, onNavigate]);

  const navigation = { navigationRequest: request, onNavigationHandled, onNavigate };

  const screen = (): ReactNode => {
    const awaitingTarget = request?.workspaceId !== undefined && request.workspaceId !== activeWorkspace?.workspaceId;
    if (pendingWorkspaceId !== null || switchError !== "" || awaitingTarget) {
      return (
        <div className="workspace-root">
          {switchError !== "" ? (
            <div className="workspace-empty" role="alert">
              {switchError === "unavailable"
                ? t("Dieser Workspace ist nicht verfügbar.", "This workspace is unavailable.", "Este workspace no está disponible.")
                : t(
                    "Dieser Workspace konnte nicht geöffnet werden.",
                    "This workspace could not be opened.",
                    "No se pudo abrir este workspace.",
                  )}
            </div>
          ) : (
            <div className="workspace-empty" role="status">
              {t("Workspace wird geladen …", "Loading workspace…", "Cargando workspace…")}
            </div>
          )}
        </div>
      );
    }
    if (section === "account") return <AccountPages />;
    if (section === "help") return <HelpPage />;
    if (activeWorkspace) {
      return (
        <WorkspaceRoot
          key={activeWorkspace.workspaceId}
          area={workspaceAreaFor(section)}
          onAreaChange={onSectionChange}
          {...navigation}
        />
      );
    }
    switch (section) {
      case "channels":
        return <PersonalChannels />;
      case "library":
        return <MediaLibrary {...navigation} />;
      case "workspaces":
        return (
          <WorkspaceRoot
            area="activity"
            onAreaChange={onSectionChange}
            navigationRequest={null}
            onNavigationHandled={onNavigationHandled}
            onNavigate={onNavigate}
          />
        );
      default:
        return <PersonalConversations {...navigation} />;
    }
  };

  const closeRequest = () => {
    if (request) onNavigationHandled(request.id);
  };

  return (
    <AppFrame
      section={section}
      onSectionChange={onSectionChange}
      notificationCount={activeWorkspace ? workspaceUnread : personalUnread}
      onNotificationsClick={onNotificationsClick}
      notificationsExpanded={activeWorkspace ? undefined : personalNotificationsOpen}
      onNotificationPanelHost={setNotificationPanelHost}
      theme={theme}
      onToggleTheme={onToggleTheme}
      releaseNotice={
        <>
          <ReleaseNotice />
          <KeychainNotice />
          <WorkspaceListNotice />
        </>
      }
      workspaces={workspaces}
      workspaceCreationAllowed={store.canCreateWorkspace}
      activeWorkspace={activeWorkspace}
      workspacesLoading={loading}
      onUsePersonal={() => switchToPersonal("chats")}
      onUseWorkspace={onUseWorkspace}
      onCreateWorkspace={() => switchToPersonal("workspaces")}
    >
      {/* The invitation band is drawn above the screen, so it comes first in the tab order too. */}
      <InvitationHandler invitation={request?.workspaceInvitation} onDone={closeRequest} />
      <Suspense fallback={<AreaLoading />}>{screen()}</Suspense>
      <WorkspaceNotifier onUnreadCountChange={setWorkspaceUnread} />
      <Suspense fallback={null}>
        <PersonalNotificationCentre
          userId={activeWorkspace ? undefined : auth.session?.userId}
          open={personalNotificationsOpen}
          panelHost={notificationPanelHost}
          pushRegistration={pushRegistration}
          onNavigate={onNavigate}
          onUnreadCountChange={setPersonalUnread}
          onClose={() => setPersonalNotificationsOpen(false)}
        />
      </Suspense>
      {request?.producerId && request.producerPairingChallengeId ? (
        <PairingDialog
          producerId={request.producerId}
          challengeId={request.producerPairingChallengeId}
          onClose={closeRequest}
        />
      ) : null}
    </AppFrame>
  );
}
