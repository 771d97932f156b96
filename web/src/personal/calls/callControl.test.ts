import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { CallControlClient, staleCallOf } from "./callControlClient";
import { CallControlTokenLease, REFRESH_CONTRACT } from "./callControlTokenLease";
import { CallRequestError, readRuntimeConfig } from "./callRecords";

const BASE = "https://calls.fenro.cloud/ignored/path/";

function jwt(expSeconds: number | null): string {
  const payload = expSeconds === null ? "%%%" : btoa(JSON.stringify({ exp: expSeconds })).replace(/=+$/, "");
  return `h.${payload}.s`;
}

const runtime = (overrides: Record<string, unknown> = {}) =>
  readRuntimeConfig({
    callId: "call-1",
    roomId: "room-1",
    offerId: "offer-1",
    mode: "Audio-Video",
    role: "user",
    participant: { id: "U1", type: "User", displayName: "Ana", pseudo: "ana" },
    counterpart: { id: "p9", type: "producer", displayName: "Bo", pseudo: "bo" },
    capabilities: { audio: true, video: true },
    callControl: { baseUrl: BASE, socketPath: "/socket.io", token: jwt(4_000_000_000), isInitiator: true },
    media: { publishRole: "user" },
    mediaBaseUrl: "https://media.fenro.cloud//",
    ...overrides,
  });

describe("runtime configuration", () => {
  it("fills the media defaults from the media base without its trailing slashes", () => {
    const config = runtime({ callId: "a b" });
    expect(config.mode).toBe("audio-video");
    expect(config.media.createCallUrl).toBe("https://media.fenro.cloud/lb/calls");
    expect(config.media.joinCallUrl).toBe("https://media.fenro.cloud/lb/v2/calls/a%20b/join");
  });
});

describe("stale-call repair", () => {
  const conflict = (detail: string, status = 409) =>
    new CallRequestError(`Request failed with status ${status}`, status, { title: "Conflict", detail });
  const pair = "user:u1|producer:p9";
  const reversed = "producer:p9|user:u1";

  it.each([
    ["the pair in local-first order", conflict(`Already assigned to active call 'old-7' callKey=${pair} now`), "old-7"],
    ["the pair in counterpart-first order", conflict(`already assigned to active call 'old-7' callKey=${reversed.toUpperCase()}`), "old-7"],
    ["another pair", conflict(`already assigned to active call 'old-7' callKey=user:u1|producer:p8`), null],
    ["the same call id", conflict(`already assigned to active call 'call-1' callKey=${pair}`), null],
    ["another status", conflict(`already assigned to active call 'old-7' callKey=${pair}`, 400), null],
    ["another refusal", conflict(`call 'old-7' callKey=${pair}`), null],
  ])("a refusal naming %s", (_case, failure, stale) => {
    expect(staleCallOf(failure, runtime(), "call-1")).toBe(stale);
  });

  afterEach(() => vi.unstubAllGlobals());

  function serve(replies: Array<[number, unknown]>) {
    const calls: Array<{ url: string; init: RequestInit }> = [];
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string, init: RequestInit) => {
        calls.push({ url, init });
        const [status, body] = replies.shift() ?? [500, {}];
        return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
      }),
    );
    return calls;
  }

  const refusal = { detail: `already assigned to active call 'old-7' callKey=${pair}` };

  it("ends the stale call and creates once more, at most once", async () => {
    const calls = serve([[409, refusal], [200, { state: "ended" }], [409, refusal]]);
    const client = new CallControlClient(runtime(), () => "tok");
    await expect(client.createCall()).rejects.toMatchObject({ status: 409 });
    expect(calls.map((call) => `${call.init.method} ${call.url}`)).toEqual([
      "POST https://calls.fenro.cloud/v1/call-control/calls",
      "POST https://calls.fenro.cloud/v1/call-control/calls/old-7/end",
      "POST https://calls.fenro.cloud/v1/call-control/calls",
    ]);
    expect(calls[0].init.headers).toMatchObject({ Authorization: "Bearer tok", Accept: "application/json" });
    expect(JSON.parse(String(calls[0].init.body))).toMatchObject({
      caller: { id: "U1" },
      callee: { id: "p9" },
      mode: "audio-video",
    });
  });

  it("keeps the first error when the stale call cannot be ended", async () => {
    serve([[409, refusal], [500, { title: "down" }]]);
    const client = new CallControlClient(runtime(), () => "tok");
    await expect(client.createCall()).rejects.toMatchObject({ status: 409 });
  });

  it("keeps the created record for later calls", async () => {
    const calls = serve([[200, { callId: "call-1", state: "created" }]]);
    const client = new CallControlClient(runtime(), () => "tok");
    expect((await client.createCall()).state).toBe("created");
    expect((await client.createCall()).state).toBe("created");
    expect(calls).toHaveLength(1);
  });

  it("sends no token to a host the configuration does not name", async () => {
    const calls = serve([]);
    const client = new CallControlClient(
      runtime({ callControl: { baseUrl: "https://calls.fenro.cloud.evil.test", token: "t" } }),
      () => "tok",
    );
    await expect(client.createCall()).rejects.toThrow(/not configured/);
    expect(calls).toHaveLength(0);
  });

  it("follows no redirect with the token, the keep-alive end neither", async () => {
    const calls = serve([[200, { callId: "call-1", state: "created" }]]);
    const client = new CallControlClient(runtime(), () => "tok");
    await client.createCall();
    client.endKeepAlive("call-1");
    expect(calls.map((call) => [call.init.headers, call.init.redirect])).toEqual([
      [expect.objectContaining({ Authorization: "Bearer tok" }), "error"],
      [expect.objectContaining({ Authorization: "Bearer tok" }), "error"],
    ]);
  });
});

describe("call-control token lease", () => {
  const identity = { callId: "call-1", roomId: "room-1", participantId: "U1", participantType: "user" };
  const now = Date.parse("2026-01-01T12:00:00Z");
  const future = (ms: number) => new Date(now + ms).toISOString();
  const reply = (overrides: Record<string, unknown> = {}) => ({
    contract: ` ${REFRESH_CONTRACT} `,
    tokenType: "Bearer",
    token: "next",
    expiresAtUtc: future(600_000),
    callId: "call-1",
    roomId: "room-1",
    participantId: "U1",
    participantType: "USER",
    ...overrides,
  });

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(now);
  });
  afterEach(() => vi.useRealTimers());

  function lease(token: string, refresh: () => Promise<Record<string, unknown>>) {
    const events: string[] = [];
    const spy = vi.fn(refresh);
    const made = new CallControlTokenLease({
      token,
      identity,
      refresh: spy,
      onToken: (value) => events.push(`token ${value}`),
      onExpired: () => events.push("expired"),
    });
    return { lease: made, events, refresh: spy };
  }

  it("refuses an empty initial token", () => {
    expect(() => lease("  ", async () => reply())).toThrow("Call-control token lease requires an initial token.");
  });

  it("renews a minute before expiry and shares one renewal among concurrent reads", async () => {
    const { lease: made, refresh, events } = lease(jwt((now + 120_000) / 1000), async () => reply());
    expect(await made.getTokenValue()).toMatch(/^h\./);
    await vi.advanceTimersByTimeAsync(59_000);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(events).toEqual(["token next"]);
    const [a, b] = await Promise.all([made.getTokenValue(true), made.getTokenValue(true)]);
    expect([a, b]).toEqual(["next", "next"]);
    expect(refresh).toHaveBeenCalledTimes(2);
    made.dispose();
    await expect(made.getTokenValue()).rejects.toThrow("Call-control token lease is disposed.");
  });

  it("honours a later refreshAfterUtc but renews no later than a second before expiry", async () => {
    const { lease: made, refresh } = lease(jwt(null), async () =>
      reply({ expiresAtUtc: future(300_000), refreshAfterUtc: future(400_000) }),
    );
    await vi.advanceTimersByTimeAsync(5_000);
    expect(refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(300_000 - 5_000 - 1_001);
    expect(refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2);
    expect(refresh).toHaveBeenCalledTimes(2);
    made.dispose();
  });

  it.each([
    [{ contract: "v0" }, "Call-control refresh returned an unsupported contract."],
    [{ tokenType: "mac" }, "Call-control refresh returned an unsupported contract."],
    [{ token: "" }, "Call-control refresh returned an invalid token lease."],
    [{ expiresAtUtc: "soon" }, "Call-control refresh returned an invalid token lease."],
    [{ roomId: "room-2" }, "Call-control refresh identity mismatch for roomId."],
    [{ participantId: "U2" }, "Call-control refresh identity mismatch for participantId."],
  ])("refuses the reply %o", async (change, message) => {
    const { lease: made } = lease(jwt((now + 600_000) / 1000), async () => reply(change));
    await expect(made.getTokenValue(true)).rejects.toThrow(message);
    made.dispose();
  });

  it("retries a refused renewal while the old token lives and reports expiry once it is gone", async () => {
    const { lease: made, refresh, events } = lease(jwt((now + 70_000) / 1000), async () =>
      reply({ participantId: "U2" }),
    );
    await vi.advanceTimersByTimeAsync(10_000);
    expect(refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refresh.mock.calls.length).toBeGreaterThan(5);
    expect(events).toEqual(["expired"]);
    const calls = refresh.mock.calls.length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refresh).toHaveBeenCalledTimes(calls);
    made.dispose();
  });

  it("renews an unreadable token before its first use and expires when that fails", async () => {
    const { lease: made, events } = lease(jwt(null), async () => {
      throw new Error("offline");
    });
    await expect(made.getTokenValue()).rejects.toThrow("offline");
    expect(events).toEqual(["expired"]);
    made.dispose();
  });
});
