import { beforeEach, describe, expect, it, vi } from "vitest";

import type { WorkspaceNotificationItem } from "../notifications/notificationRecords";
import type { NativeWorkspaceNotification } from "./nativeNotification";
import { loadNotifiedState, modeAllows, NO_CHECKPOINT, notificationConversationId, runNotificationPass } from "./notificationPass";
import { notificationReadFor } from "./notificationReads";
import { loadNotifiedIds, NOTIFIED_PREFIX, storeNotifiedIds } from "./notifiedIds";

const WS = "ws1";
const MEMBER = "m1";
const NOW = new Date("2026-12-16T12:00:00Z");

const item = (n: number, extra: Partial<WorkspaceNotificationItem> & { sourceChannelId?: string } = {}): WorkspaceNotificationItem => ({
  notificationId: `n${n}`,
  kind: "mention",
  title: `Mention in #general ${n}`,
  body: `body ${n}`,
  createdAtUtc: "2026-12-16T11:00:00Z",
  readAtUtc: null,
  deepLink: `tavelo://workspace/${WS}/channels/c1?message=msg${n}`,
  ...extra,
});

interface Service {
  items: WorkspaceNotificationItem[];
  preference?: Record<string, unknown>;
  conversations?: Record<string, unknown>;
  // The cursor every page names after itself; a fixed value repeats a cursor.
  cursorFor?: (page: number) => string | null;
}

// The inbox behind the notification read route, newest first, 50 a page.
function serve(service: Service) {
  const reads: string[] = [];
  const request = vi.fn(async (method: string, path: string): Promise<unknown> => {
    const read = notificationReadFor(WS, method, path, "https://workspaces.tavelo.app");
    reads.push(read.kind);
    if (read.kind === "preference") {
      return { desktopEnabled: true, mentionsOnly: false, mutedUntilUtc: null, quietHours: null, ...service.preference };
    }
    if (read.kind === "conversationPreference") {
      const answer = service.conversations?.[read.conversationId];
      if (answer instanceof Error) throw answer;
      return answer ?? { mode: "inherit", mutedUntilUtc: null };
    }
    if (read.kind !== "inbox") throw new Error("unexpected read");
    const page = read.cursor === null ? 0 : Number(read.cursor.replace(/^p/, ""));
    const items = service.items.slice(page * 50, page * 50 + 50);
    const more = service.cursorFor ? service.cursorFor(page + 1) : (page + 1) * 50 < service.items.length ? `p${page + 1}` : null;
    return { items, nextCursor: more, unreadCount: service.items.filter((entry) => !entry.readAtUtc).length };
  });
  return { request, reads };
}

type PassOptions = {
  permission?: string | (() => Promise<string>);
  show?: (n: NativeWorkspaceNotification) => Promise<void>;
  name?: string;
};

function pass(service: Service, options: PassOptions = {}) {
  const { request, reads } = serve(service);
  const { permission = "granted" } = options;
  const shown: NativeWorkspaceNotification[] = [];
  const unread: number[] = [];
  const state = loadNotifiedState(WS, MEMBER);
  const run = runNotificationPass(
    {
      workspaceId: WS,
      membershipId: MEMBER,
      workspaceName: options.name,
      languageTag: "en",
      request,
      permission: typeof permission === "function" ? permission : async () => permission,
      show: async (notification) => {
        await options.show?.(notification);
        shown.push(notification);
      },
      onUnread: (count) => unread.push(count),
      signal: new AbortController().signal,
      now: () => NOW,
    },
    state,
  );
  return { run, shown, unread, reads, request };
}

const range = (from: number, count: number) => Array.from({ length: count }, (_, i) => from + count - 1 - i);
const stored = () => loadNotifiedIds(WS, MEMBER);

beforeEach(() => localStorage.clear());

describe("notifier pass", () => {
  it("shows nothing on the first run, stores every id, and shows what comes after", async () => {
    const first = pass({ items: range(1, 30).map((n) => item(n)) });
    await first.run;
    expect(first.shown).toEqual([]);
    expect(first.unread).toEqual([30]);
    expect(stored()).toHaveLength(30);

    const second = pass({ items: [item(31), ...range(1, 30).map((n) => item(n))] });
    await second.run;
    expect(second.shown.map((n) => n.notificationId)).toEqual(["n31"]);
    expect(stored()?.slice(-1)).toEqual(["n31"]);
  });

  it("pages back until a page holds a handled id and shows oldest first", async () => {
    storeNotifiedIds(WS, MEMBER, ["n1"]);
    const later = pass({ items: range(1, 121).map((n) => item(n)) });
    await later.run;
    expect(later.reads.filter((kind) => kind === "inbox")).toHaveLength(3);
    expect(later.shown).toHaveLength(120);
    expect(later.shown[0].notificationId).toBe("n2");
    expect(later.shown.at(-1)?.notificationId).toBe("n121");
  });

  it.each([
    ["a repeated cursor", () => "same", 2],
    ["a 101st page", (page: number) => `p${page}`, 100],
  ])("fails on %s and stores nothing", async (_case, cursorFor, inboxReads) => {
    storeNotifiedIds(WS, MEMBER, ["old"]);
    const endless = pass({ items: [item(1)], cursorFor });
    await expect(endless.run).rejects.toThrow(NO_CHECKPOINT);
    expect(endless.reads.filter((kind) => kind === "inbox")).toHaveLength(inboxReads);
    expect(endless.shown).toEqual([]);
    expect(stored()).toEqual(["old"]);
  });

  it("ends the pass at an item the system refuses without recording it, and shows it in the next pass", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const items = [item(3), item(2), item(1), item(0)];
    const refusing = pass({ items }, { show: async (n) => (n.notificationId === "n2" ? Promise.reject(new Error("Invalid workspace notification.")) : undefined) });
    await expect(refusing.run).rejects.toThrow("Invalid workspace notification.");
    expect(refusing.shown.map((n) => n.notificationId)).toEqual(["n1"]);
    expect(stored()).toEqual(["n0", "n1"]);

    const next = pass({ items });
    await next.run;
    expect(next.shown.map((n) => n.notificationId)).toEqual(["n2", "n3"]);
    expect(stored()).toEqual(["n0", "n1", "n2", "n3"]);
  });

  it("fits what it sends to the native limits and skips what the native side would refuse", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const long = "é".repeat(3000);
    const items = [
      item(5, { body: long }),
      item(4, { deepLink: "" }),
      item(3, { deepLink: `tavelo://workspace/${WS}/channels/c1/extra` }),
      item(2, { deepLink: `tavelo://workspace/${WS}/tasks/t1?message=m1`, kind: "taskAssigned" }),
      item(1, { notificationId: "bad\nid" }),
      item(0),
    ];
    const fitted = pass({ items }, { name: "Acme" });
    await fitted.run;
    expect(fitted.shown.map((n) => n.notificationId)).toEqual(["n5"]);
    const body = fitted.shown[0].body;
    expect(new TextEncoder().encode(body).length).toBe(4096);
    expect(body).toBe("é".repeat(2048));
    expect(fitted.shown[0].title).toBe("Acme · Mention in #general 5");
    expect(stored()).toEqual(["n0", "bad\nid", "n2", "n3", "n4", "n5"]);
  });

  it("cuts a long title at 256 code points without splitting a character", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const titled = pass({ items: [item(1, { kind: "message", title: `New message in ${"😀".repeat(300)}` }), item(0)] }, { name: "Equipo" });
    await titled.run;
    const title = titled.shown[0].title;
    expect(Array.from(title)).toHaveLength(256);
    expect(title.startsWith("Equipo · New message in 😀")).toBe(true);
    expect(title.endsWith("😀")).toBe(true);
  });

  it.each([
    ["desktop delivery off", { preference: { desktopEnabled: false } }, "granted"],
    ["the workspace muted", { preference: { mutedUntilUtc: "2027-01-01T00:00:00Z" } }, "granted"],
    ["an unreadable mute", { preference: { mutedUntilUtc: "soon" } }, "granted"],
    ["no permission", {}, "denied"],
    ["quiet hours now", { preference: { quietHours: { timeZoneId: "UTC", startMinute: 600, endMinute: 780, daysOfWeek: ["wednesday"] } } }, "granted"],
  ])("records without showing with %s", async (_case, service, permission) => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const held = pass({ items: [item(1), item(0)], ...service }, { permission });
    await held.run;
    expect(held.shown).toEqual([]);
    expect(stored()).toEqual(["n0", "n1"]);
  });

  it("asks the system for its permission only when a pass has new items", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    let asked = 0;
    const unreadable = async () => {
      asked += 1;
      throw new Error("System notification status could not be read.");
    };
    const idle = pass({ items: [item(0)] }, { permission: unreadable });
    await idle.run;
    expect(asked).toBe(0);
    expect(idle.unread).toEqual([1]);

    const fresh = pass({ items: [item(1), item(0)] }, { permission: unreadable });
    await expect(fresh.run).rejects.toThrow("System notification status could not be read.");
    expect(asked).toBe(1);
    expect(stored()).toEqual(["n0"]);
  });

  it("counts an item without a valid time as inside quiet hours", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const quietHours = { timeZoneId: "UTC", startMinute: 0, endMinute: 60, daysOfWeek: ["wednesday"] };
    const timed = pass({ items: [item(2, { createdAtUtc: "not a time" }), item(1), item(0)], preference: { quietHours } });
    await timed.run;
    expect(timed.shown.map((n) => n.notificationId)).toEqual(["n1"]);
    expect(stored()).toEqual(["n0", "n1", "n2"]);
  });

  it("applies each conversation's mode, and a refused preference read mutes it", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const link = (conversation: string) => `tavelo://workspace/${WS}/conversations/${conversation}`;
    const items = [
      item(6, { kind: "message", deepLink: link("quiet") }),
      item(5, { kind: "mention", deepLink: link("quiet") }),
      item(4, { kind: "message", deepLink: link("hidden") }),
      item(3, { kind: "message", deepLink: link("snoozed") }),
      item(2, { kind: "message", readAtUtc: "2026-12-16T11:30:00Z", deepLink: link("open") }),
      item(1, { kind: "message", deliverySuppressed: true, deepLink: link("open") }),
      item(0),
    ];
    const moded = pass({
      items,
      conversations: {
        quiet: { mode: "mentionsOnly", mutedUntilUtc: null },
        hidden: new Error("Workspace request failed (403)"),
        snoozed: { mode: "allMessages", mutedUntilUtc: "2026-12-17T00:00:00Z" },
      },
    });
    await moded.run;
    expect(moded.shown.map((n) => n.notificationId)).toEqual(["n5"]);
    // One read per conversation of an unread item.
    expect(moded.reads.filter((kind) => kind === "conversationPreference")).toHaveLength(4);
  });

  it("keeps back an item whose conversation id no read can name, and shows the rest", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const items = [
      item(3),
      item(2, { sourceChannelId: "c/../x" }),
      item(1, { kind: "message", deepLink: `tavelo://workspace/${WS}/conversations/a%20b` }),
      item(0),
    ];
    const poisoned = pass({ items });
    await poisoned.run;
    expect(poisoned.shown.map((n) => n.notificationId)).toEqual(["n3"]);
    expect(stored()).toEqual(["n0", "n1", "n2", "n3"]);
    expect(warn).toHaveBeenCalledTimes(2);
    warn.mockRestore();
  });

  it("reads workspace links where the engine's URL parser keeps a custom scheme's host in the path", async () => {
    // Like the desktop window's engine: "tavelo://workspace/a/b" has no host and the path "//workspace/a/b".
    class EngineUrl extends URL {
      get host() {
        return this.protocol === "tavelo:" ? "" : super.host;
      }
      get pathname() {
        return this.protocol === "tavelo:" ? `//${super.host}${super.pathname}` : super.pathname;
      }
    }
    vi.stubGlobal("URL", EngineUrl);
    try {
      storeNotifiedIds(WS, MEMBER, ["n0"]);
      const engine = pass({ items: [item(2, { kind: "message", deepLink: `tavelo://workspace/${WS}/conversations/c7?message=m2` }), item(1), item(0)] });
      await engine.run;
      expect(engine.shown.map((n) => n.notificationId)).toEqual(["n1", "n2"]);
      expect(engine.reads.filter((kind) => kind === "conversationPreference")).toHaveLength(2);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("fails the pass on any other preference failure and stores nothing", async () => {
    storeNotifiedIds(WS, MEMBER, ["n0"]);
    const failing = pass({ items: [item(1), item(0)], conversations: { c1: new Error("Workspace request failed (500)") } });
    await expect(failing.run).rejects.toThrow("500");
    expect(stored()).toEqual(["n0"]);
  });
});

describe("notifier rules", () => {
  it.each([
    ["allMessages", "message", true, true],
    ["mentionsOnly", "message", false, false],
    ["mentionsOnly", "mention", false, true],
    ["mentionsOnly", "taskAssigned", false, true],
    ["inherit", "message", false, true],
    ["inherit", "message", true, false],
    ["inherit", "mention", true, true],
    ["muted", "mention", false, false],
  ])("mode %s lets a %s through (workspace mentions only: %s): %s", (mode, kind, mentionsOnly, expected) => {
    expect(modeAllows(mode, kind, mentionsOnly)).toBe(expected);
  });

  it.each([
    [{ kind: "taskAssigned", sourceChannelId: "ch9", deepLink: "" }, "ch9"],
    [{ kind: "message", deepLink: "tavelo://workspace/ws1/chats/c%2D1" }, "c-1"],
    [{ kind: "mention", deepLink: "tavelo://workspace/ws1/channels/c1?message=x" }, "c1"],
    [{ kind: "mention", deepLink: "tavelo://workspace/other/channels/c1" }, null],
    [{ kind: "mention", deepLink: "tavelo://workspace/ws1/files/f1" }, null],
    [{ kind: "mention", deepLink: "https://workspace/ws1/channels/c1" }, null],
    [{ kind: "taskAssigned", deepLink: "tavelo://workspace/ws1/channels/c1" }, null],
    [{ kind: "mention", deepLink: "tavelo://user@workspace/ws1/channels/c1" }, null],
    [{ kind: "mention", deepLink: "TAVELO://workspace/ws1/channels/c1#top" }, "c1"],
  ])("the conversation of %o is %s", (entry, expected) => {
    expect(notificationConversationId(entry, WS)).toBe(expected);
  });

  it("treats a stored value that is not a list of texts as absent", () => {
    localStorage.setItem(`${NOTIFIED_PREFIX}${WS}:${MEMBER}`, JSON.stringify([1, 2]));
    expect(loadNotifiedState(WS, MEMBER)).toEqual({ ids: [], initialised: false });
    storeNotifiedIds(WS, MEMBER, Array.from({ length: 600 }, (_, i) => `id${i}`));
    expect(stored()).toHaveLength(512);
    expect(stored()?.[0]).toBe("id88");
  });
});
