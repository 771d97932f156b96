// The frame of a team workspace: header, the current area's screen inside an error boundary,
// the navigation requests that name this workspace, and the member's presence loop. With no
// workspace active it offers the create page instead.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { Icon } from "../../shared/ui/icons";
import type { NavigationProps, NavigationRequest } from "../../shared/navigation/navigation";
import type { SectionId } from "../../shared/navigation/sections";
import { useUnreadCounts } from "../messages/useUnreadCounts";
import { useWorkspacePresence } from "../realtime/useWorkspacePresence";
import { subscribeWorkspaceEvents } from "../realtime/workspaceEvents";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
import type { WorkspaceChannel } from "../workspaceStore";
import { AREA_SCREENS } from "./areaScreens";
import type { WorkspaceAreaProps } from "./areaScreens";
import { AreaEmptyState } from "./AreaEmptyState";
import { FeatureErrorBoundary } from "./FeatureErrorBoundary";
import { WorkspaceCreatePage } from "./WorkspaceCreatePage";
import { areaOfSection, roleText, WORKSPACE_AREAS } from "./workspaceAreas";
import type { WorkspaceAreaId } from "./workspaceAreas";
import { MainLandmark } from "../../shared/layout/MainLandmark";

export const LINKED_CONVERSATION_UNAVAILABLE = "The linked conversation is unavailable.";

export interface WorkspaceRootProps extends NavigationProps {
  area: SectionId;
  onAreaChange: (section: SectionId) => void;
}

// Hints for the unread counters: every "message.created" of the workspace names its channel.
const channelHints = (workspaceId: string, callback: (channelId: string) => void) =>
  subscribeWorkspaceEvents(workspaceId, (event) => {
    if (event.type === "message.created" && event.channelId) callback(event.channelId);
  });

const HIGHLIGHT_AREAS: Partial<Record<string, WorkspaceAreaId>> = { meeting: "meetings", file: "files", task: "tasks" };
const DIRECT_AREAS: Partial<Record<string, WorkspaceAreaId>> = { notifications: "notifications", admin: "admin" };

export function WorkspaceRoot(props: WorkspaceRootProps) {
  const { activeWorkspace, canCreateWorkspace } = useWorkspaces();
  if (!activeWorkspace) return canCreateWorkspace ? <WorkspaceCreatePage /> : null;
  return <ActiveWorkspaceRoot {...props} />;
}

function ActiveWorkspaceRoot({ area: section, onAreaChange, navigationRequest, onNavigationHandled, onNavigate }: WorkspaceRootProps) {
  const { t } = useLocale();
  const failureText = useShownFailure();
  const store = useWorkspaces();
  const { activeWorkspace, bootstrap, loading, error, channels, workspaceRequest } = store;
  const workspaceId = activeWorkspace!.workspaceId;
  const area = areaOfSection(section);

  // A link's target and error belong to the workspace it was taken in: none of them is shown
  // in another one.
  const [highlighted, setHighlighted] = useState<{ workspaceId: string; area: WorkspaceAreaId; id: string } | null>(null);
  const [conversationTarget, setConversationTarget] = useState<NavigationRequest | null>(null);
  const [linkedMessageTarget, setLinkedMessageTarget] = useState<NavigationRequest | null>(null);
  const [linkFailure, setLinkFailure] = useState<{ workspaceId: string; text: string } | null>(null);
  const setLinkError = useCallback((text: string) => setLinkFailure(text ? { workspaceId, text } : null), [workspaceId]);
  const linkError = linkFailure?.workspaceId === workspaceId ? linkFailure.text : "";
  const ownTarget = (target: NavigationRequest | null) => (target?.workspaceId === workspaceId ? target : null);
  const presence = useWorkspacePresence(workspaceId, workspaceRequest, true);
  // Kept here, not in the channel area, so leaving and coming back keeps the counts.
  const channelIds = useMemo(() => channels.filter((c) => c.kind === "channel").map((c) => c.channelId), [channels]);
  const channelUnread = useUnreadCounts(
    `${workspacePath(workspaceId)}/channels`,
    workspaceId,
    bootstrap?.currentMembership?.membershipId ?? null,
    channelIds,
    workspaceRequest,
    channelHints,
  );

  // Raised by every request taken, every area change and every workspace change: a channel
  // lookup that finishes after any of them no longer decides anything.
  const turn = useRef(0);
  const takenRequest = useRef<string | null>(null);
  const shownArea = useRef(area);
  const shownWorkspace = useRef(workspaceId);
  if (shownArea.current !== area || shownWorkspace.current !== workspaceId) {
    shownArea.current = area;
    shownWorkspace.current = workspaceId;
    turn.current += 1;
  }

  // The area a link moves to is the link's own step: it does not end the link's lookup.
  const showArea = useCallback(
    (next: WorkspaceAreaId) => {
      if (next === shownArea.current) return;
      shownArea.current = next;
      onAreaChange(next);
    },
    [onAreaChange],
  );

  const openLinkedChannel = useCallback(
    async (request: NavigationRequest, myTurn: number) => {
      const entityId = request.workspaceEntityId;
      const listed = channels.find((channel) => channel.channelId === entityId);
      if (listed) {
        void store.openChannel(listed);
        onNavigationHandled(request.id);
        return;
      }
      try {
        if (entityId) {
          const found = await workspaceRequest<WorkspaceChannel>("GET", `${workspacePath(workspaceId)}/channels/${encodeURIComponent(entityId)}`);
          if (myTurn !== turn.current) return;
          if (found?.workspaceId !== workspaceId || found.channelId !== entityId) throw new Error(LINKED_CONVERSATION_UNAVAILABLE);
          if (found.kind === "direct" || found.kind === "group") {
            setConversationTarget({ ...request, workspaceArea: "conversation" });
            showArea("chats");
          } else if (found.kind === "channel") {
            void store.openChannel(found);
          } else {
            throw new Error(LINKED_CONVERSATION_UNAVAILABLE);
          }
        }
      } catch (failure) {
        if (myTurn === turn.current) setLinkError(failureText(failure));
      }
      if (myTurn === turn.current) onNavigationHandled(request.id);
    },
    [channels, store, workspaceId, workspaceRequest, showArea, setLinkError, onNavigationHandled, failureText],
  );

  useEffect(() => {
    const request = navigationRequest;
    if (!request || request.workspaceId !== workspaceId || takenRequest.current === request.id) return;
    takenRequest.current = request.id;
    setLinkError("");
    const kind = request.workspaceArea;
    if (kind === "channel") {
      setLinkedMessageTarget(request);
      showArea("channels");
      turn.current += 1;
      void openLinkedChannel(request, turn.current);
      return;
    }
    turn.current += 1;
    if (kind === "conversation") {
      setConversationTarget(request);
      showArea("chats");
    } else if (kind && HIGHLIGHT_AREAS[kind]) {
      const target = HIGHLIGHT_AREAS[kind]!;
      setHighlighted({ workspaceId, area: target, id: request.workspaceEntityId ?? "" });
      showArea(target);
    } else {
      showArea((kind && DIRECT_AREAS[kind]) ?? "chats");
    }
    onNavigationHandled(request.id);
  }, [navigationRequest, workspaceId, showArea, setLinkError, openLinkedChannel, onNavigationHandled]);

  const info = WORKSPACE_AREAS[area];
  const Screen = AREA_SCREENS[area];
  const screenProps: WorkspaceAreaProps = {
    area,
    onNavigate,
    highlightedId: highlighted?.area === area && highlighted.workspaceId === workspaceId ? highlighted.id : null,
    conversationTarget: ownTarget(conversationTarget),
    onConversationTargetHandled: () => setConversationTarget(null),
    linkedMessageTarget: ownTarget(linkedMessageTarget),
    onLinkedMessageHandled: () => setLinkedMessageTarget(null),
    presence,
    channelUnread,
  };
  const membership = bootstrap?.currentMembership;
  // Screens start afresh for another user or membership.
  const screenKey = `${area}:${membership?.userId ?? ""}:${membership?.membershipId ?? ""}`;

  return (
    <MainLandmark className="workspace-root" data-workspace-id={workspaceId} data-area={area}>
      <header className="surface-header workspace-surface-header">
        <Icon name={info.icon} />
        <div className="workspace-surface-header__titles">
          <h1>{t(...info.title)}</h1>
          <p className="muted">{activeWorkspace!.name}</p>
        </div>
        <span className="workspace-role">{t(...roleText(membership?.role ?? activeWorkspace!.role))}</span>
      </header>
      {error ? (
        <p className="workspace-error" role="alert">
          {readableFailure(error, t)}
        </p>
      ) : null}
      {linkError ? (
        <p className="workspace-error" role="alert">
          {linkError}
        </p>
      ) : null}
      <section className="workspace-root__content" aria-busy={loading}>
        <FeatureErrorBoundary
          resetKey={`${workspaceId}:${area}`}
          title={t(
            "Dieser Bereich konnte nicht angezeigt werden.",
            "This area could not be displayed.",
            "No se pudo mostrar esta área.",
          )}
          message={t(
            "Deine Daten sind unverändert. Versuche, den Bereich erneut zu laden.",
            "Your data is unchanged. Try loading the area again.",
            "Tus datos no han cambiado. Intenta cargar el área de nuevo.",
          )}
          retryLabel={t("Erneut versuchen", "Try again", "Intentar de nuevo")}
        >
          {Screen ? (
            <Suspense fallback={<div className="workspace-empty" role="status">{t("Wird geladen …", "Loading…", "Cargando…")}</div>}>
              <Screen key={screenKey} {...screenProps} />
            </Suspense>
          ) : (
            <AreaEmptyState area={area} />
          )}
        </FeatureErrorBoundary>
      </section>
    </MainLandmark>
  );
}
