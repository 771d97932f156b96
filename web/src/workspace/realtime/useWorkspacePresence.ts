// The member's own presence while the workspace root shows a workspace, and the presence list
// of the workspace: reported online at once and every 45 s, read once that first report is
// answered, every 20 s and on every presence event, and reported offline once when the root
// leaves the workspace.
import { useEffect, useState } from "react";

import { itemsOf, leaseRequest, workspacePath } from "../workspaceCommands";
import { subscribeWorkspaceEvents } from "./workspaceEvents";

export type Availability = "online" | "away" | "doNotDisturb" | "offline";

export interface PresenceEntry {
  membershipId: string;
  availability: Availability | string;
}

export const PRESENCE_REPORT_MS = 45_000;
export const PRESENCE_READ_MS = 20_000;

type Request = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

export function presenceOf(entries: PresenceEntry[], membershipId: string): Availability {
  const availability = entries.find((entry) => entry.membershipId === membershipId)?.availability;
  return availability === "online" || availability === "away" || availability === "doNotDisturb" ? availability : "offline";
}

export function useWorkspacePresence(workspaceId: string | null, request: Request, reportOffline: boolean): PresenceEntry[] {
  const [entries, setEntries] = useState<PresenceEntry[]>([]);

  useEffect(() => {
    if (!workspaceId) return undefined;
    const path = `${workspacePath(workspaceId)}/activity/presence`;
    let live = true;
    let readSeq = 0;
    const report = () => request("PUT", path, { availability: "online" }).catch(() => {});
    const read = () => {
      const seq = ++readSeq;
      request("GET", path).then(
        (page) => {
          if (live && seq === readSeq) setEntries(itemsOf<PresenceEntry>(page));
        },
        () => {
          if (live && seq === readSeq) setEntries([]);
        },
      );
    };
    // The first read waits for the first report, so the list already counts this member.
    void report().then(() => {
      if (live) read();
    });
    const reporting = setInterval(report, PRESENCE_REPORT_MS);
    const reading = setInterval(read, PRESENCE_READ_MS);
    const unsubscribe = subscribeWorkspaceEvents(workspaceId, (event) => {
      if (event.type === "presence.changed") read();
    });
    return () => {
      live = false;
      clearInterval(reporting);
      clearInterval(reading);
      unsubscribe();
      setEntries([]);
      // Sent for the workspace being left: by now the store may already scope to the next one.
      if (reportOffline) leaseRequest(workspaceId, { method: "PUT", path, body: { availability: "offline" } }).catch(() => {});
    };
  }, [workspaceId, request, reportOffline]);

  return entries;
}
