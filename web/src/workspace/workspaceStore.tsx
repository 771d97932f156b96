import { createContext, useCallback, useContext, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ReactNode } from "react";

import { startPolling } from "../shared/polling";
import { useDesktopAuth } from "../shared/session/DesktopAuthProvider";
import { useChannelLoops } from "./channel/useChannelLoops";
import { SessionDraftsProvider } from "./messages/sessionDrafts";
import { useChannelTyping } from "./realtime/useChannelTyping";
import { useWorkspaceRealtime } from "./realtime/useWorkspaceRealtime";
import type { TypingEntry } from "./realtime/useChannelTyping";
import { INITIAL_WORKSPACE_STATE, WorkspaceSession } from "./workspaceSession";
import type { SelectOptions, WorkspaceState } from "./workspaceSession";
import type {
  ChannelPostingPolicy,
  ChannelVisibility,
  WorkspaceChannel,
  WorkspaceInvitation,
  WorkspaceMessage,
  WorkspaceSearchItem,
  WorkspaceSummary,
  WorkspaceTeam,
} from "./workspaceRecords";

export type * from "./workspaceRecords";
export type { SelectOptions, WorkspaceState } from "./workspaceSession";
export { INITIAL_WORKSPACE_STATE } from "./workspaceSession";
export { memberDisplayName, memberNameById, memberNameByIdOr, memberNameByUserId } from "./memberNames";
export { isChannelAccessLoss, isSendConflict, workspaceErrorText } from "./workspaceFailures";
export { mergeWorkspaceMessages } from "./channel/mergeWorkspaceMessages";
export { WorkspaceOutboxFullError } from "./channel/workspaceOfflineStore";
export type { OutboxEntry } from "./channel/workspaceOfflineStore";
export type { TypingEntry } from "./realtime/useChannelTyping";
export { subscribeWorkspaceEvents } from "./realtime/workspaceEvents";
export type { WorkspaceRealtimeEvent } from "./realtime/workspaceEvents";

const LIST_POLL_MS = 60_000;

export interface WorkspaceStoreValue extends WorkspaceState {
  refresh: () => Promise<void>;
  reloadActive: () => Promise<void>;
  // Resolves true once the workspace is active, false when another selection superseded it.
  select: (workspace: WorkspaceSummary, options?: SelectOptions) => Promise<boolean>;
  usePersonal: (options?: SelectOptions) => void;
  create: (name: string, clientRequestId?: string) => Promise<WorkspaceSummary>;
  createTeam: (name: string, isPrivate: boolean, clientRequestId?: string) => Promise<WorkspaceTeam | null>;
  createChannel: (
    name: string,
    visibility: ChannelVisibility,
    teamId: string,
    postingPolicy?: ChannelPostingPolicy | null,
    clientRequestId?: string,
  ) => Promise<WorkspaceChannel | null>;
  openChannel: (channel: WorkspaceChannel) => Promise<void>;
  refreshChannel: () => Promise<void>;
  updateChannelPostingPolicy: (
    channel: WorkspaceChannel,
    postingPolicy: ChannelPostingPolicy | null,
    clientRequestId: string,
  ) => Promise<WorkspaceChannel>;
  // Queues a channel message and resolves once it is stored; delivery follows from the queue.
  sendMessage: (text: string, parentMessageId?: string | null, attachmentFileIds?: string[]) => Promise<void>;
  retryMessage: (clientRequestId: string) => Promise<void>;
  discardMessage: (clientRequestId: string) => Promise<void>;
  setMessagePin: (message: WorkspaceMessage, pinned: boolean) => Promise<void>;
  markRead: (message?: WorkspaceMessage | null) => Promise<void>;
  // Who is typing in the open channel, and the channel pane's draft, which reports the user's own typing.
  typing: TypingEntry[];
  reportChannelDraft: (text: string) => void;
  search: (query: string) => Promise<WorkspaceSearchItem[]>;
  // A Workspace API call scoped to the active workspace; resolves with the answer's JSON.
  workspaceRequest: <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;
  previewInvitation: (workspaceId: string, invitationId: string) => Promise<WorkspaceInvitation>;
  acceptInvitation: (invitation: WorkspaceInvitation, clientRequestId: string) => Promise<boolean>;
}

const WorkspaceContext = createContext<WorkspaceStoreValue | null>(null);

export function WorkspaceProvider({ children }: { children: ReactNode }) {
  const { authenticated, session, native } = useDesktopAuth();
  const [store] = useState(() => new WorkspaceSession());
  const user = authenticated ? (session?.userId?.trim() ?? "") : null;

  useEffect(() => store.setUser(user), [store, user]);

  useEffect(() => {
    if (user === null) return undefined;
    return startPolling(() => store.poll(), LIST_POLL_MS, false);
  }, [store, user]);

  const state = useSyncExternalStore(store.subscribe, store.snapshot, () => INITIAL_WORKSPACE_STATE);
  const workspaceId = state.activeWorkspace?.workspaceId ?? null;
  const channelId = state.activeChannel?.channelId ?? null;
  useChannelLoops(store, workspaceId, channelId);
  useWorkspaceRealtime(workspaceId ?? "", native, store.workspaceRequest);
  // The draft counts only for the channel it was typed in.
  const [draft, setDraft] = useState({ channelId: null as string | null, text: "" });
  const reportChannelDraft = useCallback((text: string) => setDraft({ channelId: store.snapshot().activeChannel?.channelId ?? null, text }), [store]);
  const typing = useChannelTyping(workspaceId, channelId, draft.channelId === channelId ? draft.text : "", store.workspaceRequest);
  const value = useMemo<WorkspaceStoreValue>(
    () => ({
      ...state,
      refresh: store.refresh,
      reloadActive: store.reloadActive,
      select: store.select,
      usePersonal: store.usePersonal,
      create: store.create,
      createTeam: store.createTeam,
      createChannel: store.createChannel,
      openChannel: store.channelSide.openChannel,
      refreshChannel: store.channelSide.refreshChannel,
      updateChannelPostingPolicy: store.channelSide.updateChannelPostingPolicy,
      sendMessage: store.channelSide.sendMessage,
      retryMessage: store.channelSide.retryMessage,
      discardMessage: store.channelSide.discardMessage,
      setMessagePin: store.channelSide.setMessagePin,
      markRead: store.channelSide.markRead,
      typing,
      reportChannelDraft,
      search: store.search,
      workspaceRequest: store.workspaceRequest,
      previewInvitation: store.previewInvitation,
      acceptInvitation: store.acceptInvitation,
    }),
    [state, store, typing, reportChannelDraft],
  );
  return (
    <WorkspaceContext.Provider value={value}>
      <SessionDraftsProvider user={user}>{children}</SessionDraftsProvider>
    </WorkspaceContext.Provider>
  );
}

export function useWorkspaces(): WorkspaceStoreValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspaces must be used within WorkspaceProvider");
  return value;
}
