// The channel side's timers while the store lives: the queue flush every 3 s, and while a
// channel is open its refresh (at once, every 30 s, on focus) and its re-read on a new message
// and after the realtime connection came back.
import { useEffect } from "react";

import { startPolling } from "../../shared/polling";
import { subscribeWorkspaceEvents, subscribeWorkspaceReconnects } from "../realtime/workspaceEvents";
import type { WorkspaceSession } from "../workspaceSession";

export const FLUSH_MS = 3_000;
export const CHANNEL_REFRESH_MS = 30_000;

export function useChannelLoops(session: WorkspaceSession, workspaceId: string | null, channelId: string | null) {
  useEffect(() => {
    let stopped = false;
    const stop = startPolling(() => session.channelSide.flush(() => stopped), FLUSH_MS);
    return () => {
      stopped = true;
      stop();
    };
  }, [session]);

  useEffect(() => {
    if (!workspaceId || !channelId) return undefined;
    const side = session.channelSide;
    const refresh = () => {
      side.refreshChannel().catch((failure: unknown) => side.reportRefreshFailure(failure));
    };
    refresh();
    const timer = setInterval(refresh, CHANNEL_REFRESH_MS);
    window.addEventListener("focus", refresh);
    const unsubscribe = subscribeWorkspaceEvents(workspaceId, (event) => {
      const open = session.snapshot().activeChannel;
      if (event.type === "message.created" && event.channelId === channelId && open?.channelId === channelId) {
        void side.openChannel(open);
      }
    });
    const unsubscribeReconnects = subscribeWorkspaceReconnects(workspaceId, () => void side.rereadMessages());
    return () => {
      clearInterval(timer);
      window.removeEventListener("focus", refresh);
      unsubscribe();
      unsubscribeReconnects();
    };
  }, [session, workspaceId, channelId]);
}
