import { afterEach, describe, expect, it } from "vitest";

import {
  createReadLimiter,
  INVALID_QUERY,
  MEMBERSHIP_CHANGED,
  MEMBERSHIP_UNAVAILABLE,
  notificationReadFor,
  notificationRequestFor,
  READ_ONLY,
  readNotificationMembership,
  SCOPE_CLOSED,
  UNSUPPORTED_QUERY,
} from "./notificationReads";

const ORIGIN = "https://workspaces.tavelo.app";
const BASE = "/api/workspaces/v1/w%20s/notifications";

describe("notification read mapping", () => {
  it.each([
    ["GET", BASE, { kind: "inbox", cursor: null }],
    ["GET", `${BASE}?limit=50`, { kind: "inbox", cursor: null }],
    ["GET", `${BASE}?limit=50&cursor=a%2Fb`, { kind: "inbox", cursor: "a/b" }],
    ["GET", `${ORIGIN}${BASE}?cursor=x`, { kind: "inbox", cursor: "x" }],
    ["GET", `${BASE}/preference`, { kind: "preference" }],
    ["GET", `${BASE}/conversations/c_1-A/preference`, { kind: "conversationPreference", conversationId: "c_1-A" }],
  ])("%s %s reads %o", (method, path, read) => {
    expect(notificationReadFor("w s", method, path, ORIGIN)).toEqual(read);
  });

  it.each([
    ["POST", BASE, READ_ONLY],
    ["GET", "/api/workspaces/v1/other/notifications", READ_ONLY],
    ["GET", `https://elsewhere.example${BASE}`, READ_ONLY],
    ["GET", `${BASE}#top`, READ_ONLY],
    ["GET", `${BASE}?limit=50&unread=true`, INVALID_QUERY],
    ["GET", `${BASE}?cursor=a&cursor=b`, INVALID_QUERY],
    ["GET", `${BASE}/preference?x=1`, INVALID_QUERY],
    ["GET", `${BASE}/conversations/c.1/preference`, UNSUPPORTED_QUERY],
    ["GET", `${BASE}/conversations/c1`, UNSUPPORTED_QUERY],
    ["GET", `${BASE}/n1/read`, UNSUPPORTED_QUERY],
  ])("%s %s fails with %s", (method, path, text) => {
    expect(() => notificationReadFor("w s", method, path, ORIGIN)).toThrow(text);
  });
});

function deferred() {
  let resolve!: () => void;
  const promise = new Promise<void>((done) => (resolve = done));
  return { promise, resolve };
}

describe("shared read limiter", () => {
  it("runs at most four reads for five workspaces and starts waiting ones in order", async () => {
    const limit = createReadLimiter();
    let running = 0;
    let peak = 0;
    const started: number[] = [];
    const gates = Array.from({ length: 10 }, deferred);
    const reads = gates.map((gate, i) =>
      limit(async () => {
        started.push(i);
        running += 1;
        peak = Math.max(peak, running);
        await gate.promise;
        running -= 1;
        return i;
      }),
    );
    await Promise.resolve();
    expect(started).toEqual([0, 1, 2, 3]);
    for (const gate of gates) gate.resolve();
    expect(await Promise.all(reads)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
    expect(peak).toBe(4);
    expect(started).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  it("rejects waiting and running reads of a closed scope and drops the waiting ones", async () => {
    const limit = createReadLimiter();
    const gate = deferred();
    const scope = new AbortController();
    const started: string[] = [];
    const task = (name: string) => async () => {
      started.push(name);
      await gate.promise;
    };
    const running = [1, 2, 3, 4].map((n) => limit(task(`run${n}`), n === 1 ? scope.signal : undefined));
    const waiting = limit(task("waiting"), scope.signal);
    const other = limit(task("other"));
    scope.abort();
    await expect(running[0]).rejects.toThrow(SCOPE_CLOSED);
    await expect(waiting).rejects.toMatchObject({ name: "AbortError", message: SCOPE_CLOSED });
    await expect(limit(task("late"), scope.signal)).rejects.toThrow(SCOPE_CLOSED);
    gate.resolve();
    await other;
    await Promise.all(running.slice(1));
    expect(started).toEqual(["run1", "run2", "run3", "run4", "other"]);
  });
});

describe("native notification reads", () => {
  afterEach(() => {
    delete window.__TAVELO__;
  });

  function bridge(answer: (args: Record<string, unknown>) => unknown) {
    const calls: Record<string, unknown>[] = [];
    window.__TAVELO__ = {
      invoke: async <T,>(_command: string, args?: Record<string, unknown>) => {
        calls.push(args ?? {});
        return answer(args ?? {}) as T;
      },
      listen: () => () => {},
    };
    return calls;
  }

  it("asks for the membership, then reads with it and checks it still holds", async () => {
    const calls = bridge((args) => ({ membershipId: "m1", value: { read: args.read } }));
    expect(await readNotificationMembership("ws1", "u1")).toBe("m1");
    const request = notificationRequestFor("ws1", "u1", "m1");
    expect(await request("GET", "/api/workspaces/v1/ws1/notifications?limit=50")).toEqual({ read: { kind: "inbox", cursor: null } });
    expect(calls).toEqual([
      { workspaceId: "ws1", expectedUserId: "u1", expectedMembershipId: null, read: { kind: "context" } },
      { workspaceId: "ws1", expectedUserId: "u1", expectedMembershipId: "m1", read: { kind: "inbox", cursor: null } },
    ]);
  });

  it("fails without a membership or with another one", async () => {
    bridge(() => ({ membershipId: "m2", value: {} }));
    await expect(notificationRequestFor("ws1", "u1", "m1")("GET", "/api/workspaces/v1/ws1/notifications/preference")).rejects.toThrow(
      MEMBERSHIP_CHANGED,
    );
    bridge(() => ({ value: {} }));
    await expect(readNotificationMembership("ws1", "u1")).rejects.toThrow(MEMBERSHIP_UNAVAILABLE);
  });
});
