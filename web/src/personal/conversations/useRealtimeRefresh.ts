// The chat view's answer to personal realtime signals: everything but typing is collected for
// 150 ms, then the rail reloads and, after a reconcile signal or an event of the open
// conversation, the open conversation is read again in full.
import { useEffect, useRef } from "react";
import { subscribePersonalEvents } from "../realtime/personalEvents";

export const REALTIME_COALESCE_MS = 150;

export function useRealtimeRefresh(
  openConversationId: string | null,
  reloadList: () => Promise<unknown>,
  refreshOpen: (reconcile: boolean) => Promise<unknown>,
): void {
  const latest = useRef({ openConversationId, reloadList, refreshOpen });
  latest.current = { openConversationId, reloadList, refreshOpen };

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let reconcile = false;
    const touched = new Set<string>();
    const unsubscribe = subscribePersonalEvents((event) => {
      if (event?.type.startsWith("personal.typing.")) return;
      if (event) touched.add(event.conversationId);
      else reconcile = true;
      if (timer !== undefined) return;
      timer = setTimeout(() => {
        timer = undefined;
        const { openConversationId: openId, reloadList: reload, refreshOpen: refresh } = latest.current;
        const rereadOpen = reconcile || (openId !== null && touched.has(openId));
        reconcile = false;
        touched.clear();
        reload().catch(() => {});
        if (rereadOpen) refresh(true).catch(() => {});
      }, REALTIME_COALESCE_MS);
    });
    return () => {
      unsubscribe();
      clearTimeout(timer);
    };
  }, []);
}
