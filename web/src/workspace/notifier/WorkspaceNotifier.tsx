// Watches every workspace of the signed-in user for new notifications and shows them through
// the system; reports the active workspace's unread count to the root.
import { useCallback, useEffect, useState } from "react";

import { useLocale } from "../../shared/locale";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { readNotificationPermission } from "../../shared/desktop/notificationPermission";
import { subscribeNotificationsChanged } from "../notifications/notificationsChanged";
import { subscribeWorkspaceEvents } from "../realtime/workspaceEvents";
import { useWorkspaces } from "../workspaceStore";
import { showWorkspaceNotification } from "./nativeNotification";
import { loadNotifiedState, runNotificationPass } from "./notificationPass";
import { type NotificationRequest, notificationRequestFor, readNotificationMembership } from "./notificationReads";

export const NOTIFIER_POLL_MS = 30_000;

export interface WorkspaceNotifierProps {
  onUnreadCountChange: (count: number) => void;
}

export function WorkspaceNotifier({ onUnreadCountChange }: WorkspaceNotifierProps) {
  const { authenticated, session, native } = useDesktopAuth();
  const { workspaces, activeWorkspace } = useWorkspaces();
  const userId = authenticated && native ? (session?.userId?.trim() ?? "") : "";
  const [counts, setCounts] = useState<Record<string, number>>({});
  const report = useCallback((workspaceId: string, count: number) => {
    setCounts((previous) => (previous[workspaceId] === count ? previous : { ...previous, [workspaceId]: count }));
  }, []);
  const activeCount = userId && activeWorkspace ? (counts[activeWorkspace.workspaceId] ?? 0) : 0;
  useEffect(() => {
    onUnreadCountChange(activeCount);
  }, [activeCount, onUnreadCountChange]);
  if (!userId) return null;
  return (
    <>
      {workspaces.map((workspace) => (
        <WorkspaceNotificationWatcher
          key={`${userId}\n${workspace.workspaceId}`}
          workspaceId={workspace.workspaceId}
          workspaceName={workspace.name}
          userId={userId}
          onUnread={report}
        />
      ))}
    </>
  );
}

interface WatcherProps {
  workspaceId: string;
  workspaceName: string;
  userId: string;
  onUnread: (workspaceId: string, count: number) => void;
}

interface Membership {
  membershipId: string;
  request: NotificationRequest;
}

export function WorkspaceNotificationWatcher({ workspaceId, workspaceName, userId, onUnread }: WatcherProps) {
  const [membership, setMembership] = useState<Membership | null>(null);

  useEffect(() => {
    const lifetime = new AbortController();
    let current: { membershipId: string; controller: AbortController } | null = null;
    let checking = false;
    const forget = () => {
      current?.controller.abort();
      current = null;
      setMembership(null);
      onUnread(workspaceId, 0);
    };
    const check = async () => {
      if (checking || lifetime.signal.aborted) return;
      checking = true;
      try {
        const membershipId = await readNotificationMembership(workspaceId, userId, lifetime.signal);
        if (lifetime.signal.aborted || current?.membershipId === membershipId) return;
        current?.controller.abort();
        const controller = new AbortController();
        current = { membershipId, controller };
        setMembership({ membershipId, request: notificationRequestFor(workspaceId, userId, membershipId, controller.signal) });
      } catch {
        if (!lifetime.signal.aborted) forget();
      } finally {
        checking = false;
      }
    };
    void check();
    const timer = setInterval(() => void check(), NOTIFIER_POLL_MS);
    const onOnline = () => void check();
    window.addEventListener("online", onOnline);
    return () => {
      lifetime.abort();
      current?.controller.abort();
      clearInterval(timer);
      window.removeEventListener("online", onOnline);
    };
  }, [workspaceId, userId, onUnread]);

  useNotificationPoller(workspaceId, workspaceName, membership, onUnread);
  return null;
}

function useNotificationPoller(
  workspaceId: string,
  workspaceName: string,
  membership: Membership | null,
  onUnread: (workspaceId: string, count: number) => void,
) {
  const { locale } = useLocale();
  const membershipId = membership?.membershipId ?? "";
  const request = membership?.request;

  useEffect(() => {
    onUnread(workspaceId, 0);
    if (!workspaceId || !membershipId || !request) return undefined;
    const controller = new AbortController();
    const state = loadNotifiedState(workspaceId, membershipId);
    let running = false;
    let again = false;
    const pass = async () => {
      if (controller.signal.aborted) return;
      if (running) {
        again = true;
        return;
      }
      running = true;
      try {
        do {
          again = false;
          await runNotificationPass(
            {
              workspaceId,
              membershipId,
              workspaceName,
              languageTag: locale,
              request,
              permission: () => readNotificationPermission(true, false),
              show: showWorkspaceNotification,
              onUnread: (count) => {
                if (!controller.signal.aborted) onUnread(workspaceId, count);
              },
              signal: controller.signal,
            },
            state,
          ).catch(() => {});
        } while (again && !controller.signal.aborted);
      } finally {
        running = false;
      }
    };
    void pass();
    const trigger = () => void pass();
    const timer = setInterval(trigger, NOTIFIER_POLL_MS);
    window.addEventListener("online", trigger);
    window.addEventListener("focus", trigger);
    const stopEvents = subscribeWorkspaceEvents(workspaceId, (event) => {
      if (event.type === "message.created") trigger();
    });
    const stopChanged = subscribeNotificationsChanged(workspaceId, trigger);
    return () => {
      controller.abort();
      clearInterval(timer);
      window.removeEventListener("online", trigger);
      window.removeEventListener("focus", trigger);
      stopEvents();
      stopChanged();
    };
  }, [workspaceId, membershipId, request, workspaceName, locale, onUnread]);
}
