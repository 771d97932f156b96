// The realtime connection of the active workspace: its session comes from the workspace's own
// session call, and its headlines reach the screens through the workspace event bus.
import { useEffect } from "react";

import { connectRealtime } from "../../shared/realtime/connectRealtime";
import type { RealtimeSession } from "../../shared/realtime/realtimeSession";
import { workspacePath } from "../workspaceCommands";
import { dispatchWorkspaceEvent, dispatchWorkspaceReconnect, isWorkspaceId, parseWorkspaceEvent } from "./workspaceEvents";

const WORKSPACE_USERNAME = /^tvr-[0-9a-z]+-[0-9a-f]{32}$/;

export const isWorkspaceSession = (session: RealtimeSession) => WORKSPACE_USERNAME.test(session.username);

type Request = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

// Runs inside the shell while a workspace is active; a switch stops the old connection first.
export function useWorkspaceRealtime(workspaceId: string, native: boolean, request: Request): void {
  useEffect(() => {
    if (!native || !isWorkspaceId(workspaceId)) return undefined;
    return connectRealtime({
      loadSession: () => request("POST", `${workspacePath(workspaceId)}/realtime-session`, {}),
      validateSession: isWorkspaceSession,
      parse: (body) => parseWorkspaceEvent(body, workspaceId),
      dispatch: dispatchWorkspaceEvent,
      reconcile: () => dispatchWorkspaceReconnect(workspaceId),
    });
  }, [workspaceId, native, request]);
}
