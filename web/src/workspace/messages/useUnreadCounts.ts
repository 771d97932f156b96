// Unread counts of a list of channels or conversations, kept fresh by polling, realtime hints
// and the read-state events of this page.
import { useEffect, useMemo, useRef, useState } from "react";

import { startPolling } from "../../shared/polling";
import type { WorkspaceRequestFn } from "../files/filesApi";
import { checkReadState, READ_STATE_EVENT } from "./readState";

export const UNREAD_POLL_MS = 30_000;
const GROUP = 4;

export type UnreadCounts = ReadonlyMap<string, number | null>;
export type SubscribeChannelHints = (workspaceId: string, callback: (channelId: string) => void) => () => void;

export function useUnreadCounts(
  base: string | null,
  workspaceId: string | null,
  membershipId: string | null,
  ids: readonly string[],
  request: WorkspaceRequestFn,
  subscribe: SubscribeChannelHints,
): UnreadCounts {
  const sorted = useMemo(() => [...new Set(ids)].sort(), [ids]);
  const idKey = sorted.join("\n");
  const scope = base && workspaceId && membershipId ? `${base}|${workspaceId}|${membershipId}|${idKey}` : "";
  const [counts, setCounts] = useState<{ scope: string; map: Map<string, number | null> }>({ scope: "", map: new Map() });

  const requestRef = useRef(request);
  requestRef.current = request;
  const subscribeRef = useRef(subscribe);
  subscribeRef.current = subscribe;
  // The scope text holds base, workspace, membership and the ids: a new scope starts over
  // with the values of that render.
  const scopeValues = useRef({ base, workspaceId, membershipId, sorted });
  scopeValues.current = { base, workspaceId, membershipId, sorted };

  useEffect(() => {
    const { base, workspaceId, membershipId, sorted } = scopeValues.current;
    if (!scope || !base || !workspaceId || !membershipId) return undefined;
    let live = true;
    const generations = new Map<string, number>();
    const inFlight = new Set<string>();
    const again = new Set<string>();
    const set = (id: string, value: number | null) =>
      setCounts((current) => {
        const map = new Map(current.scope === scope ? current.map : []);
        map.set(id, value);
        return { scope, map };
      });

    const readOne = async (id: string): Promise<void> => {
      if (inFlight.has(id)) {
        again.add(id);
        return;
      }
      inFlight.add(id);
      const generation = (generations.get(id) ?? 0) + 1;
      generations.set(id, generation);
      let value: number | null;
      try {
        const record = await requestRef.current("GET", `${base}/${encodeURIComponent(id)}/read-state`);
        value = checkReadState(record, workspaceId, id, membershipId).unreadCount;
      } catch {
        value = null;
      }
      inFlight.delete(id);
      if (live && generations.get(id) === generation) set(id, value);
      if (live && again.delete(id)) await readOne(id);
    };

    const stop = startPolling(async () => {
      for (let start = 0; start < sorted.length && live; start += GROUP) {
        await Promise.all(sorted.slice(start, start + GROUP).map(readOne));
      }
    }, UNREAD_POLL_MS);
    const unsubscribe = subscribeRef.current(workspaceId, (channelId) => {
      if (sorted.includes(channelId)) void readOne(channelId);
    });
    const onReadState = (event: Event) => {
      const record = (event as CustomEvent<unknown>).detail as { channelId?: unknown } | null;
      const id = typeof record?.channelId === "string" ? record.channelId : "";
      if (!sorted.includes(id)) return;
      try {
        const checked = checkReadState(record, workspaceId, id, membershipId);
        generations.set(id, (generations.get(id) ?? 0) + 1);
        set(id, checked.unreadCount);
      } catch {
        // Another workspace's or membership's record says nothing here.
      }
    };
    window.addEventListener(READ_STATE_EVENT, onReadState);
    return () => {
      live = false;
      stop();
      unsubscribe();
      window.removeEventListener(READ_STATE_EVENT, onReadState);
    };
  }, [scope]);

  return counts.scope === scope && scope ? counts.map : EMPTY;
}

const EMPTY: UnreadCounts = new Map();
