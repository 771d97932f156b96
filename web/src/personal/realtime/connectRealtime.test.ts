import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectRealtime } from "../../shared/realtime/connectRealtime";
import { parsePersonalEvent, type PersonalRealtimeEvent } from "./personalEvents";
import { readRealtimeSession } from "../../shared/realtime/realtimeSession";
import { isPersonalSession } from "./usePersonalRealtime";

type Listener = (...args: unknown[]) => void;

const fake = vi.hoisted(() => {
  class FakeClient {
    listeners = new Map<string, Listener[]>();
    sent: unknown[] = [];
    stopped = false;
    reconnectStopped = false;
    reconnect = { stop: () => (this.reconnectStopped = true) };
    startCalls = 0;
    constructor(public options: Record<string, string>) {}
    on(name: string, listener: Listener) {
      this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
    }
    emit(name: string, ...args: unknown[]) {
      for (const listener of this.listeners.get(name) ?? []) listener(...args);
    }
    start() {
      this.startCalls += 1;
      const started = new Promise<void>((resolve) => {
        this.online = () => {
          this.emit("online");
          resolve();
        };
      });
      // A slow line: the opening's round trips take this long before the session is ready.
      if (state.connectDelayMs > 0) setTimeout(() => this.online(), state.connectDelayMs);
      return started;
    }
    online = () => {};
    stop() {
      this.stopped = true;
      return Promise.resolve();
    }
    send(element: unknown) {
      this.sent.push(element);
      // Like a server, answers a ping after what was sent before it.
      const sent = element as { name: string; attrs?: Record<string, string> };
      if (state.answerPings && sent.name === "iq") {
        const answer = () => this.emit("stanza", { name: "iq", attrs: { type: "result", id: sent.attrs?.id }, getChildText: () => null });
        if (state.pingDelayMs > 0) setTimeout(answer, state.pingDelayMs);
        else void Promise.resolve().then(answer);
      }
      return Promise.resolve();
    }
  }
  const state = { FakeClient, clients: [] as FakeClient[], answerPings: true, pingDelayMs: 0, connectDelayMs: 0 };
  return state;
});

vi.mock("@xmpp/client", () => ({
  client: (options: Record<string, string>) => {
    const client = new fake.FakeClient(options);
    fake.clients.push(client);
    return client;
  },
  xml: (name: string, attrs?: Record<string, string>) => (attrs ? { name, attrs } : { name }),
}));

const HEX64 = "a".repeat(64);
const NOW = Date.parse("2026-12-16T08:00:00Z");

function session(overrides: Record<string, unknown> = {}, now = Date.now()) {
  return {
    domain: "realtime.fenro.cloud",
    service: "wss://realtime.fenro.cloud/xmpp-websocket",
    resource: "desktop-1",
    username: `tvp-abc-${"0".repeat(32)}`,
    password: HEX64,
    expiresAtUtc: new Date(now + 10 * 60_000).toISOString(),
    ...overrides,
  };
}

function event(id: string, overrides: Partial<PersonalRealtimeEvent> = {}) {
  return JSON.stringify({
    contract: "tavelo-personal-realtime/v1",
    eventId: id,
    type: "personal.message.created",
    conversationId: "conv-1",
    messageId: "msg-1",
    occurredAtUtc: "2026-12-16T08:00:00Z",
    ...overrides,
  });
}

const headline = (body: string, attrs: Record<string, string> = {}) => ({
  name: "message",
  attrs: { type: "headline", from: "realtime.fenro.cloud", ...attrs },
  getChildText: (name: string) => (name === "body" ? body : null),
});

describe("the realtime session record", () => {
  it.each([
    ["a plain session", {}, true],
    ["an origin lease", { service: `wss://realtime.fenro.cloud/xmpp-websocket?originLease=v1.k2.${"f".repeat(64)}` }, true],
    ["a second query parameter", { service: `wss://realtime.fenro.cloud/xmpp-websocket?originLease=v1.k2.${"f".repeat(64)}&x=1` }, false],
    ["an origin lease of 63 hex digits", { service: `wss://realtime.fenro.cloud/xmpp-websocket?originLease=v1.k2.${"f".repeat(63)}` }, false],
    ["another query parameter", { service: "wss://realtime.fenro.cloud/xmpp-websocket?lease=1" }, false],
    ["a fragment", { service: "wss://realtime.fenro.cloud/xmpp-websocket#x" }, false],
    ["an empty fragment", { service: "wss://realtime.fenro.cloud/xmpp-websocket#" }, false],
    ["a port", { service: "wss://realtime.fenro.cloud:8443/xmpp-websocket" }, false],
    ["plain ws", { service: "ws://realtime.fenro.cloud/xmpp-websocket" }, false],
    ["another host", { service: "wss://evil.example/xmpp-websocket" }, false],
    ["another path", { service: "wss://realtime.fenro.cloud/ws" }, false],
    ["another domain", { domain: "fenro.cloud" }, false],
    ["a short resource", { resource: "ab" }, false],
    ["an upper-case password", { password: "A".repeat(64) }, false],
    ["a missing field", { username: undefined }, false],
    ["an expiry 11 minutes and 1 second ahead", { expiresAtUtc: new Date(NOW + 661_000).toISOString() }, false],
    ["an expiry in the past", { expiresAtUtc: new Date(NOW - 1).toISOString() }, false],
    ["an expiry that does not parse", { expiresAtUtc: "soon" }, false],
  ])("%s", (_name, overrides, valid) => {
    expect(readRealtimeSession(session(overrides, NOW), NOW) !== null).toBe(valid);
  });

  it.each([
    [`tvp-abc-${"0".repeat(32)}`, true],
    [`tvp-a1-${"f".repeat(32)}`, true],
    [`tvp--${"0".repeat(32)}`, false],
    [`tvp-ABC-${"0".repeat(32)}`, false],
    [`tvp-abc-${"0".repeat(31)}`, false],
    [`tvr-abc-${"0".repeat(32)}`, false],
  ])("the personal user name %s is accepted: %s", (username, valid) => {
    expect(isPersonalSession(session({ username }, NOW) as never, NOW)).toBe(valid);
  });
});

describe("personal events", () => {
  it.each([
    ["a message event", event("e-1"), true],
    ["typing without message id", event("e-1", { type: "personal.typing.started", messageId: undefined }), true],
    ["typing with a null message id", event("e-1", { type: "personal.typing.stopped", messageId: null }), true],
    ["typing with a message id", event("e-1", { type: "personal.typing.started" }), false],
    ["a read event without message id", event("e-1", { type: "personal.message.read", messageId: undefined }), false],
    ["an extra key", JSON.stringify({ ...JSON.parse(event("e-1")), extra: 1 }), false],
    ["another contract", event("e-1", { contract: "tavelo-realtime/v1" as never }), false],
    ["an unknown type", event("e-1", { type: "personal.other" as never }), false],
    ["a bad id", event("e 1"), false],
    ["a date that does not parse", event("e-1", { occurredAtUtc: "later" }), false],
    ["a list", "[]", false],
    ["no JSON", "{", false],
  ])("%s", (_name, body, valid) => {
    expect(parsePersonalEvent(body) !== null).toBe(valid);
  });
});

describe("connectRealtime", () => {
  let stop: () => void = () => {};
  let hidden = false;

  // The shell's bridge, for its wake event.
  const wake: { current?: (payload: unknown) => void } = {};
  beforeEach(() => {
    window.__TAVELO__ = {
      invoke: () => Promise.reject(new Error("none")),
      listen: (name, handler) => {
        if (name === "tavelo-system-wake") wake.current = handler as (payload: unknown) => void;
        return () => {
          wake.current = undefined;
        };
      },
    };
    vi.useFakeTimers({ now: NOW });
    fake.clients.length = 0;
    fake.answerPings = true;
    fake.pingDelayMs = 0;
    fake.connectDelayMs = 0;
    hidden = false;
    vi.spyOn(document, "visibilityState", "get").mockImplementation(() => (hidden ? "hidden" : "visible"));
    vi.spyOn(Math, "random").mockReturnValue(0.999);
  });
  afterEach(() => {
    stop();
    delete window.__TAVELO__;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  function start(overrides: Partial<Parameters<typeof connectRealtime<PersonalRealtimeEvent>>[0]> = {}) {
    const dispatched: string[] = [];
    const reconcile = vi.fn();
    const loadSession = vi.fn(async () => session());
    const options = { loadSession, validateSession: () => true, parse: parsePersonalEvent, dispatch: (e: PersonalRealtimeEvent) => dispatched.push(e.eventId), reconcile, ...overrides };
    stop = connectRealtime(options);
    return { dispatched, reconcile, loadSession: options.loadSession };
  }

  const latest = () => fake.clients[fake.clients.length - 1];

  it("backs off 1, 2, 4, 8, 16 and then 30 seconds plus the spread, and starts again at 1 second after a connect", async () => {
    let failing = true;
    const calls: number[] = [];
    start({
      loadSession: vi.fn(async () => {
        calls.push(Date.now());
        if (failing) throw new Error("down");
        return session();
      }),
    });
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 0; i < 7; i += 1) await vi.advanceTimersByTimeAsync(31_000);
    const waits = calls.slice(1, 8).map((at, i) => at - calls[i]);
    expect(waits).toEqual([1499, 2499, 4499, 8499, 16499, 30499, 30499]);

    failing = false;
    await vi.advanceTimersByTimeAsync(31_000);
    latest().online();
    await vi.advanceTimersByTimeAsync(0);
    const before = calls.length;
    latest().emit("disconnect");
    await vi.advanceTimersByTimeAsync(1_498);
    expect(calls.length).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls.length).toBe(before + 1);
  });

  it("rejects an invalid session and retries after the back-off", async () => {
    const { loadSession } = start({ loadSession: vi.fn(async () => session({ service: "wss://realtime.fenro.cloud:1/xmpp-websocket" })) });
    await vi.advanceTimersByTimeAsync(0);
    expect(fake.clients).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(loadSession).toHaveBeenCalledTimes(2);
  });

  it("creates the client from the session, switches its reconnect off, sends presence and reconciles once the server answered a ping sent after it", async () => {
    fake.answerPings = false;
    const { reconcile, dispatched } = start();
    await vi.advanceTimersByTimeAsync(0);
    const client = latest();
    expect(client.options).toMatchObject({ domain: "realtime.fenro.cloud", username: `tvp-abc-${"0".repeat(32)}`, resource: "desktop-1" });
    expect(client.reconnectStopped).toBe(true);
    expect(reconcile).not.toHaveBeenCalled();
    client.online();
    await vi.advanceTimersByTimeAsync(0);
    const [presence, ping] = client.sent as { name: string; attrs?: Record<string, string> }[];
    expect(presence).toEqual({ name: "presence" });
    expect(ping).toMatchObject({ name: "iq", attrs: { type: "get", to: "realtime.fenro.cloud" } });
    // Sent is not yet taken: the read waits for the server's answer, and an event before it is
    // handled as ever.
    expect(reconcile).not.toHaveBeenCalled();
    client.emit("stanza", headline(event("e-1")));
    client.emit("stanza", { name: "iq", attrs: { type: "result", id: "other" }, getChildText: () => null });
    expect(reconcile).not.toHaveBeenCalled();
    client.emit("stanza", { name: "iq", attrs: { type: "error", id: ping.attrs!.id }, getChildText: () => null });
    expect(reconcile).toHaveBeenCalledTimes(1);
    expect(dispatched).toEqual(["e-1"]);
    // The answer also ends the connect time-out.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(client.stopped).toBe(false);
  });

  it.each([
    ["ten minutes", 10 * 60_000, 9 * 60_000 + 30_000],
    ["twenty seconds", 20_000, 1_000],
  ])("renews a session expiring in %s after the right time, with a new session", async (_name, ahead, renewAfter) => {
    const { loadSession } = start({ loadSession: vi.fn(async () => session({ expiresAtUtc: new Date(Date.now() + ahead).toISOString() })) });
    await vi.advanceTimersByTimeAsync(0);
    latest().online();
    await vi.advanceTimersByTimeAsync(renewAfter - 1);
    expect(latest().stopped).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.clients[0].stopped).toBe(true);
    await vi.advanceTimersByTimeAsync(250 + 499);
    expect(loadSession).toHaveBeenCalledTimes(2);
    expect(fake.clients).toHaveLength(2);
  });

  it("renews nearly expired sessions after 250 ms once, then with the back-off of 1, 2, 4 … seconds", async () => {
    const calls: number[] = [];
    start({
      loadSession: vi.fn(async () => {
        calls.push(Date.now());
        return session({ expiresAtUtc: new Date(Date.now() + 20_000).toISOString() });
      }),
    });
    for (let round = 0; round < 5; round += 1) {
      await vi.advanceTimersByTimeAsync(0);
      latest().online();
      await vi.advanceTimersByTimeAsync(1_000);
      await vi.advanceTimersByTimeAsync(5_000);
    }
    // Each wait is the 1 s renewal time plus the reconnect delay plus the 499 ms spread.
    const waits = calls.slice(1).map((at, i) => at - calls[i]);
    expect(waits.slice(0, 4)).toEqual([1_000 + 250 + 499, 1_000 + 1_000 + 499, 1_000 + 2_000 + 499, 1_000 + 4_000 + 499]);
  });

  it("fails a connect that does not come online within 15 seconds", async () => {
    const { loadSession } = start();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(fake.clients[0].stopped).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.clients[0].stopped).toBe(true);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(loadSession).toHaveBeenCalledTimes(2);
  });

  it("takes only event headlines from the session domain, once per event id within the last 512", async () => {
    const { dispatched } = start();
    await vi.advanceTimersByTimeAsync(0);
    const client = latest();
    client.online();
    await vi.advanceTimersByTimeAsync(0);
    client.emit("stanza", headline(event("e-1")));
    client.emit("stanza", headline(event("e-1")));
    client.emit("stanza", headline(event("chat"), { type: "chat" }));
    client.emit("stanza", headline(event("from"), { from: "other.fenro.cloud" }));
    client.emit("stanza", headline(event("user"), { from: "tvp-x@realtime.fenro.cloud" }));
    client.emit("stanza", { ...headline(event("iq")), name: "iq" });
    client.emit("stanza", headline(`${event("long").slice(0, -1)}${" ".repeat(2_048)}}`));
    client.emit("stanza", headline(""));
    expect(dispatched).toEqual(["e-1"]);

    for (let i = 0; i < 511; i += 1) client.emit("stanza", headline(event(`n-${i}`)));
    client.emit("stanza", headline(event("e-1")));
    expect(dispatched).toHaveLength(512);
    client.emit("stanza", headline(event("n-511")));
    client.emit("stanza", headline(event("e-1")));
    expect(dispatched.slice(-2)).toEqual(["n-511", "e-1"]);
  });

  it("ignores the events of a client that was torn down", async () => {
    const { dispatched, reconcile } = start();
    await vi.advanceTimersByTimeAsync(0);
    const old = latest();
    old.emit("error");
    old.online();
    old.emit("stanza", headline(event("late")));
    await vi.advanceTimersByTimeAsync(0);
    expect(dispatched).toEqual([]);
    expect(reconcile).not.toHaveBeenCalled();
    expect(old.sent).toEqual([]);
    await vi.advanceTimersByTimeAsync(1_499);
    expect(fake.clients).toHaveLength(2);
    latest().online();
    old.emit("disconnect");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fake.clients).toHaveLength(2);
  });

  it("closes while hidden and reconnects at once with a reconcile when shown", async () => {
    const { reconcile, loadSession } = start();
    await vi.advanceTimersByTimeAsync(0);
    latest().online();
    await vi.advanceTimersByTimeAsync(0);
    expect(reconcile).toHaveBeenCalledTimes(1);

    hidden = true;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(fake.clients[0].stopped).toBe(true);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loadSession).toHaveBeenCalledTimes(1);

    hidden = false;
    document.dispatchEvent(new Event("visibilitychange"));
    expect(reconcile).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(loadSession).toHaveBeenCalledTimes(2);
    expect(fake.clients).toHaveLength(2);
  });

  describe("a connection that stops answering", () => {
    const pings = (client: (typeof fake.clients)[number]) =>
      (client.sent as { name: string; attrs?: Record<string, string> }[]).filter((e) => e.name === "iq" && e.attrs?.id?.startsWith("alive-"));

    async function online() {
      const started = start();
      await vi.advanceTimersByTimeAsync(0);
      latest().online();
      await vi.advanceTimersByTimeAsync(0);
      expect(started.reconcile).toHaveBeenCalledTimes(1);
      return started;
    }

    it("pings every half minute while answered, and is replaced and reconciled when a ping goes unanswered for ten seconds", async () => {
      const { reconcile, loadSession } = await online();
      const first = latest();
      await vi.advanceTimersByTimeAsync(5 * 60_000);
      // No storm: one ping per 30 to 35 s, and the answered connection stays.
      expect(pings(first).length).toBeGreaterThanOrEqual(8);
      expect(pings(first).length).toBeLessThanOrEqual(10);
      expect(first.stopped).toBe(false);

      fake.answerPings = false;
      const cut = Date.now();
      await vi.advanceTimersByTimeAsync(45_000);
      expect(first.stopped).toBe(true);
      await vi.advanceTimersByTimeAsync(1_499);
      expect(loadSession).toHaveBeenCalledTimes(2);
      fake.answerPings = true;
      latest().online();
      await vi.advanceTimersByTimeAsync(0);
      // What the old connection missed is read again, well within a minute of the cut.
      expect(reconcile).toHaveBeenCalledTimes(2);
      expect(Date.now() - cut).toBeLessThan(60_000);
    });

    it.each([
      // The next tick of the 5 s liveness timer is 3 s away.
      ["timers that stood still", () => vi.setSystemTime(Date.now() + 12 * 60_000), 3_000],
      ["the shell's wake event", () => wake.current?.({ cause: "resumed" }), 0],
      ["the browser's online event", () => window.dispatchEvent(new Event("online")), 0],
    ])("after %s, a ping unanswered for four seconds replaces the connection", async (_name, happen, noticedWithin) => {
      const { reconcile, loadSession } = await online();
      const first = latest();
      await vi.advanceTimersByTimeAsync(2_000);
      fake.answerPings = false;
      happen();
      await vi.advanceTimersByTimeAsync(noticedWithin + 3_999);
      expect(first.stopped).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(first.stopped).toBe(true);
      await vi.advanceTimersByTimeAsync(1_499);
      expect(loadSession).toHaveBeenCalledTimes(2);
      fake.answerPings = true;
      latest().online();
      await vi.advanceTimersByTimeAsync(0);
      expect(reconcile.mock.calls.length).toBeGreaterThanOrEqual(2);
    });

    it("keeps a connection that answers the ping sent on waking", async () => {
      const { loadSession } = await online();
      vi.setSystemTime(Date.now() + 2 * 60_000);
      wake.current?.({ cause: "network" });
      await vi.advanceTimersByTimeAsync(60_000);
      expect(latest().stopped).toBe(false);
      expect(loadSession).toHaveBeenCalledTimes(1);
    });

    it.each([
      ["a focus", () => window.dispatchEvent(new Event("focus"))],
      ["the window shown again", () => document.dispatchEvent(new Event("visibilitychange"))],
    ])("on a line with 6 s round trips, %s keeps the connection its pings keep alive", async (_name, happen) => {
      const { loadSession } = await online();
      const first = latest();
      fake.pingDelayMs = 6_000;
      // The pings of 30 and 70 s were answered after 6 s each; none is outstanding now.
      await vi.advanceTimersByTimeAsync(80_000);
      const before = pings(first).length;
      expect(before).toBeGreaterThanOrEqual(2);
      happen();
      await vi.advanceTimersByTimeAsync(120_000);
      expect(first.stopped).toBe(false);
      expect(loadSession).toHaveBeenCalledTimes(1);
      // The regular pings went on, each answered after 6 s.
      expect(pings(first).length - before).toBeGreaterThanOrEqual(3);
    });

    it.each([
      ["stepped back an hour", -60 * 60_000],
      ["stepped ahead three days", 3 * 24 * 60 * 60_000],
    ])("with the wall clock %s, pings go on every half minute and a connection that stops answering is replaced", async (_name, step) => {
      const { reconcile, loadSession } = await online();
      const first = latest();
      await vi.advanceTimersByTimeAsync(12_000);
      vi.setSystemTime(Date.now() + step);
      await vi.advanceTimersByTimeAsync(5 * 60_000);
      expect(pings(first).length).toBeGreaterThanOrEqual(8);
      expect(pings(first).length).toBeLessThanOrEqual(12);
      expect(first.stopped).toBe(false);

      fake.answerPings = false;
      let waited = 0;
      while (!first.stopped && waited < 60_000) {
        await vi.advanceTimersByTimeAsync(1_000);
        waited += 1_000;
      }
      // A ping due within 35 s, unanswered for 10 s.
      expect(waited).toBeLessThanOrEqual(45_000);
      fake.answerPings = true;
      await vi.advanceTimersByTimeAsync(1_499);
      expect(loadSession).toHaveBeenCalledTimes(2);
      latest().online();
      await vi.advanceTimersByTimeAsync(0);
      expect(reconcile).toHaveBeenCalledTimes(2);
    });
  });

  it("on a line too slow for the first connect bound, a later attempt connects, and a reconnect on it connects at once", async () => {
    fake.connectDelayMs = 40_000;
    fake.pingDelayMs = 6_000;
    const { reconcile } = start();
    await vi.advanceTimersByTimeAsync(3 * 60_000);
    expect(reconcile).toHaveBeenCalledTimes(1);
    const connected = latest();
    expect(connected.stopped).toBe(false);
    // 15 s and 30 s were too short for the 46 s this line takes.
    expect(fake.clients.filter((client) => client.stopped)).toHaveLength(2);

    connected.emit("disconnect");
    await vi.advanceTimersByTimeAsync(1_499 + 46_000);
    expect(fake.clients).toHaveLength(4);
    expect(latest().stopped).toBe(false);
    expect(reconcile).toHaveBeenCalledTimes(2);
  });

  describe("a page whose wall clock is wrong", () => {
    // The service's clock as the shell reports it: true time, going on with the timers.
    let serviceStart = 0;
    const serviceTime = () => NOW + performance.now() - serviceStart;
    beforeEach(() => {
      serviceStart = performance.now();
      window.__TAVELO__ = { ...window.__TAVELO__!, serviceTime };
    });

    it.each([
      ["three days ahead", 3 * 24 * 60 * 60_000],
      ["two hours behind", -2 * 60 * 60_000],
    ])("%s takes the service's sessions, gets their events and renews them 30 s before they expire", async (_name, offset) => {
      vi.setSystemTime(NOW + offset);
      const { dispatched, loadSession } = start({
        loadSession: vi.fn(async () => session({}, serviceTime())),
        validateSession: (s) => isPersonalSession(s),
      });
      await vi.advanceTimersByTimeAsync(0);
      expect(fake.clients).toHaveLength(1);
      latest().online();
      await vi.advanceTimersByTimeAsync(0);
      latest().emit("stanza", headline(event("e-1")));
      expect(dispatched).toEqual(["e-1"]);

      await vi.advanceTimersByTimeAsync(9 * 60_000 + 29_000);
      expect(loadSession).toHaveBeenCalledTimes(1);
      expect(latest().stopped).toBe(false);
      await vi.advanceTimersByTimeAsync(1_000 + 250 + 499);
      expect(loadSession).toHaveBeenCalledTimes(2);
      expect(fake.clients).toHaveLength(2);
    });

    it("still refuses a session the service says ends more than 11 minutes ahead", async () => {
      vi.setSystemTime(NOW + 3 * 24 * 60 * 60_000);
      start({ loadSession: vi.fn(async () => session({ expiresAtUtc: new Date(serviceTime() + 661_000).toISOString() })) });
      await vi.advanceTimersByTimeAsync(0);
      expect(fake.clients).toHaveLength(0);
    });
  });

  it("cuts a waiting back-off short on focus, and stopping ends everything", async () => {
    let failing = true;
    const { loadSession } = start({
      loadSession: vi.fn(async () => {
        if (failing) throw new Error("down");
        return session();
      }),
    });
    await vi.advanceTimersByTimeAsync(0);
    failing = false;
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(0);
    expect(loadSession).toHaveBeenCalledTimes(2);
    expect(fake.clients).toHaveLength(1);

    stop();
    expect(fake.clients[0].stopped).toBe(true);
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(60_000);
    expect(loadSession).toHaveBeenCalledTimes(2);
  });
});
