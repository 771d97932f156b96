// Who is typing in an open channel or conversation (read at once, every 3 s and on every
// typing event of it), and the user's own typing, reported 450 ms after the draft last changed.
import { useEffect, useState } from "react";

import { itemsOf, workspacePath } from "../workspaceCommands";
import { subscribeWorkspaceEvents } from "./workspaceEvents";

export interface TypingEntry {
  membershipId: string;
  userId: string;
}

export const TYPING_READ_MS = 3_000;
export const TYPING_REPORT_DELAY_MS = 450;

type Request = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

const typingPath = (workspaceId: string, channelId: string) =>
  `${workspacePath(workspaceId)}/activity/channels/${encodeURIComponent(channelId)}/typing`;

const sameEntries = (a: TypingEntry[], b: TypingEntry[]) =>
  a.length === b.length && a.every((entry, i) => entry.membershipId === b[i].membershipId && entry.userId === b[i].userId);

export function useChannelTyping(workspaceId: string | null, channelId: string | null, draft: string, request: Request): TypingEntry[] {
  const [entries, setEntries] = useState<TypingEntry[]>([]);

  useEffect(() => {
    if (!workspaceId || !channelId) return undefined;
    const path = typingPath(workspaceId, channelId);
    let live = true;
    let seq = 0;
    // An unchanged list keeps its value: the store hands it to every screen, which would
    // otherwise all render again with each read.
    const show = (next: TypingEntry[]) => setEntries((current) => (sameEntries(current, next) ? current : next));
    const read = () => {
      const mine = ++seq;
      request("GET", path).then(
        (page) => {
          if (live && mine === seq) show(itemsOf<TypingEntry>(page));
        },
        () => {
          if (live && mine === seq) show([]);
        },
      );
    };
    read();
    const timer = setInterval(read, TYPING_READ_MS);
    const unsubscribe = subscribeWorkspaceEvents(workspaceId, (event) => {
      if (event.type === "typing.changed" && event.channelId === channelId) read();
    });
    return () => {
      live = false;
      clearInterval(timer);
      unsubscribe();
      setEntries([]);
    };
  }, [workspaceId, channelId, request]);

  useEffect(() => {
    if (!workspaceId || !channelId) return undefined;
    const timer = setTimeout(() => {
      request("PUT", typingPath(workspaceId, channelId), { isTyping: draft.trim() !== "" }).catch(() => {});
    }, TYPING_REPORT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [workspaceId, channelId, draft, request]);

  return entries;
}
