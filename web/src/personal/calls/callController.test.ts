import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Socket } from "socket.io-client";

import { testVideoClient } from "../../videoclient/testing/videoCallTestKit";
import { deferred } from "../../shared/testing/fakeNativeBridge";
import { CallController } from "./callController";
import { readRuntimeConfig } from "./callRecords";

const NOW = Date.parse("2026-05-01T08:00:00Z");
const iso = (ms: number) => new Date(NOW + ms).toISOString();
const jwt = (expMs: number) => `h.${btoa(JSON.stringify({ exp: (NOW + expMs) / 1000 }))}.s`;

class FakeSocket {
  connected = false;
  auth: { token: string } = { token: "" };
  emitted: Array<[string, unknown]> = [];
  handlers = new Map<string, (payload?: unknown) => void>();
  connects = 0;
  on(event: string, handler: (payload?: unknown) => void) {
    this.handlers.set(event, handler);
    return this;
  }
  emit(event: string, payload: unknown) {
    this.emitted.push([event, payload]);
    return this;
  }
  connect() {
    this.connects += 1;
    this.connected = true;
    this.handlers.get("connect")?.();
    return this;
  }
  disconnect() {
    if (this.connected) {
      this.connected = false;
      this.handlers.get("disconnect")?.();
    }
    return this;
  }
  receive(event: string, payload: unknown) {
    this.handlers.get(event)?.(payload);
  }
  sent(event: string) {
    return this.emitted.filter(([name]) => name === event);
  }
}

type Route = (body: unknown, headers: Record<string, string>) => [number, unknown] | Promise<[number, unknown]>;
let routes: Record<string, Route>;
let requests: Array<{ method: string; path: string; keepalive: boolean; authorization: string }>;

function stubFetch() {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (url: string, init: RequestInit) => {
      const path = new URL(url).pathname;
      const headers = (init.headers ?? {}) as Record<string, string>;
      requests.push({ method: String(init.method), path, keepalive: init.keepalive === true, authorization: headers.Authorization });
      const route = routes[`${init.method} ${path}`];
      const [status, body] = route ? await route(init.body ? JSON.parse(String(init.body)) : undefined, headers) : [404, {}];
      return new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });
    }),
  );
}

const record = (state: string, extra: Record<string, unknown> = {}) => ({ callId: "call-1", roomId: "room-1", state, ...extra });

function config(overrides: { control?: Record<string, unknown>; role?: string } = {}) {
  return readRuntimeConfig({
    callId: "call-1",
    roomId: "room-1",
    offerId: "offer-1",
    mode: "audio-video",
    role: overrides.role ?? "user",
    participant: { id: "u1", type: "user", displayName: "Ana" },
    counterpart: { id: "u2", type: "user", displayName: "Bo" },
    capabilities: { audio: true, video: true },
    callControl: {
      baseUrl: "https://calls.fenro.cloud",
      socketPath: "/socket.io",
      token: jwt(600_000),
      isInitiator: true,
      ...overrides.control,
    },
    media: { publishRole: "user", joinCallUrl: "https://media.fenro.cloud/lb/v2/calls/call-1/join" },
    mediaBaseUrl: "https://media.fenro.cloud",
  });
}

const authority = (extra: Record<string, unknown> = {}) => ({
  token: "media-1",
  callId: "call-1",
  roomId: "room-1",
  role: "USER",
  mediaSessionId: "ms-1",
  iceServers: [],
  mediaPermissions: ["publish"],
  expiresAtUtc: iso(600_000),
  ...extra,
});

function fakeStream() {
  const tracks = [{ kind: "audio", enabled: true, stop: vi.fn() }, { kind: "video", enabled: true, stop: vi.fn() }];
  return {
    tracks,
    stream: {
      getTracks: () => tracks,
      getAudioTracks: () => tracks.filter((track) => track.kind === "audio"),
      getVideoTracks: () => tracks.filter((track) => track.kind === "video"),
    } as unknown as MediaStream,
  };
}

// A joined call whose publisher and transports record what the call component does.
function fakeSdk(join: () => Promise<void> = async () => {}) {
  const log: string[] = [];
  const transport = (dir: string) => ({
    updateIceServers: vi.fn(async () => void log.push(`${dir} ice servers`)),
    restartIce: vi.fn(async () => void log.push(`${dir} restart`)),
  });
  const publisher = {
    setStream: vi.fn(),
    enableAudio: vi.fn(),
    enableVideo: vi.fn(),
    _request: vi.fn(async (_name: string, payload: { dir: string; restartRequestId: string }) => ({
      restartRequestId: payload.restartRequestId,
      transportId: `t-${payload.dir}`,
      iceParameters: { usernameFragment: "u", password: "p" },
    })),
    peer: { _sendTransport: transport("send"), _recvTransport: transport("recv") },
  };
  const joined = { pvcCall: publisher, peers: [], on: vi.fn(), off: vi.fn(), dispose: vi.fn(() => void log.push("call disposed")) };
  class Client {
    constructor(readonly options: unknown) {}
    callSupported() {
      return true;
    }
    async joinCall() {
      await join();
      return joined;
    }
    dispose() {
      log.push("client disposed");
    }
  }
  return { log, publisher, joined, load: async () => Client as never };
}

let socket: FakeSocket;

let sockets: FakeSocket[] = [];

function controller<Sdk extends { load: () => Promise<never> } = ReturnType<typeof fakeSdk>>(
  cfg = config(),
  sdk: Sdk = fakeSdk() as unknown as Sdk,
  onOfferAction = vi.fn(async () => undefined),
) {
  socket = new FakeSocket();
  sockets.push(socket);
  const media = fakeStream();
  const made = new CallController({
    config: cfg,
    onOfferAction,
    connectSocket: (_url, { token }) => {
      socket.auth = { token };
      return socket as unknown as Socket;
    },
    loadSdk: sdk.load,
    getUserMedia: async () => media.stream,
  });
  made.localVideo = document.createElement("video");
  made.remoteVideo = document.createElement("video");
  return { made, sdk, media, onOfferAction };
}

beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  requests = [];
  sockets = [];
  routes = {
    "POST /v1/call-control/calls": () => [200, record("created")],
    "POST /v1/call-control/calls/call-1/invite": () => [200, record("ringing")],
    "POST /v1/call-control/calls/call-1/accept": () => [200, record("accepted", { acceptedAtUtc: iso(0) })],
    "POST /v1/call-control/calls/call-1/reject": () => [200, record("rejected")],
    "POST /v1/call-control/calls/call-1/end": () => [200, record("ended")],
    "GET /v1/call-control/calls/call-1/bootstrap": () => [
      200,
      { mediaToken: authority(), backendEndpoints: ["https://gw1.media.fenro.cloud"], preferredVideoCodec: "VP8" },
    ],
    "POST /v1/call-control/calls/call-1/media-token": () => [200, authority({ token: "media-2" })],
    "POST /v1/video-sdk/calls/call-1/gateway-authorization/refresh": () => [
      200,
      { contract: "gateway-media-reauthorization-v1", callId: "call-1", roomId: "room-1", participantId: "u1", mediaSessionId: "ms-1", expiresAtUtc: iso(600_000) },
    ],
  };
  stubFetch();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const ends = () => requests.filter((request) => request.path === "/v1/call-control/calls/call-1/end");
const called = (suffix: string) => requests.filter((request) => request.path.endsWith(suffix)).length;

describe("signalling", () => {
  it("rings at once only for a record that is exactly created", async () => {
    for (const [state, rings] of [["created", 1], ["Created", 0]] as const) {
      routes["POST /v1/call-control/calls"] = () => [200, record(state)];
      requests = [];
      const { made } = controller(config({ control: { autoStart: true } }));
      await made.start();
      expect(requests.filter((request) => request.path.endsWith("/invite"))).toHaveLength(rings);
      made.dispose();
    }
  });

  it.each([
    ["a ringing call never accepted", "ringing", {}, {}, "decline"],
    ["a pending call", "pending", {}, {}, "decline"],
    ["a ringing call accepted before", "ringing", { acceptedAtUtc: iso(0) }, {}, "end"],
    ["a ringing call of an auto-accepting profile", "ringing", {}, { autoAcceptOnBoot: true }, "end"],
    ["a live call", "accepted", {}, {}, "end"],
  ])("the end button for %s is %s", async (_case, state, extra, control, action) => {
    routes["POST /v1/call-control/calls"] = () => [200, record(state, extra)];
    const { made, onOfferAction } = controller(config({ control }));
    await made.start();
    expect(made.endAction()).toBe(action);
    await made.end();
    expect(onOfferAction).toHaveBeenCalledWith(action);
    const path = action === "decline" ? "/reject" : "/end";
    expect(requests.filter((request) => request.path.endsWith(path))).toHaveLength(1);
  });

  it("sends one call:end and one end request whatever ends the call", async () => {
    const { made } = controller();
    await made.start();
    made.endOnce(true);
    await made.end();
    made.dispose();
    socket.receive("call:ended", record("ended"));
    expect(socket.sent("call:end")).toEqual([["call:end", { callId: "call-1" }]]);
    expect(ends()).toHaveLength(1);
    expect(ends()[0].keepalive).toBe(true);
  });

  it("a terminal state from the socket stops the call, and a later end sends nothing", async () => {
    const { made } = controller();
    await made.start();
    socket.receive("call:rejected", record("Rejected"));
    expect(made.snapshot.state).toBe("rejected");
    made.dispose();
    expect(ends()).toHaveLength(0);
    expect(socket.sent("call:end")).toHaveLength(0);
  });

  it("subscribes and beats after every connection, and reconnects with a renewed token", async () => {
    routes["POST /v1/call-control/auth/refresh"] = (_body, headers) => {
      expect(headers.Authorization).toBe(`Bearer ${jwt(70_000)}`);
      return [200, { contract: "call-control-auth-refresh-v1", tokenType: "bearer", token: "renewed", expiresAtUtc: iso(900_000), callId: "call-1", roomId: "room-1", participantId: "u1", participantType: "user" }];
    };
    const { made } = controller(config({ control: { token: jwt(70_000) } }));
    await made.start();
    expect(socket.sent("call:subscribe")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(socket.auth).toEqual({ token: "renewed" });
    expect(socket.connects).toBe(2);
    expect(socket.sent("call:subscribe")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(socket.sent("call:heartbeat")).toHaveLength(1);
    await made.ring();
    expect(requests.at(-1)?.authorization).toBe("Bearer renewed");
    made.dispose();
  });

  it("a screen closed while the call is created rings nobody, ends the call and renews nothing", async () => {
    const creation = deferred<[number, unknown]>();
    routes["POST /v1/call-control/calls"] = () => creation.promise;
    routes["POST /v1/call-control/auth/refresh"] = () => [200, {}];
    const { made } = controller(config({ control: { autoStart: true, token: jwt(70_000) } }));
    const starting = made.start();
    await vi.advanceTimersByTimeAsync(0);
    made.dispose();
    creation.resolve([200, record("created")]);
    await starting;
    await vi.advanceTimersByTimeAsync(600_000);
    expect([called("/invite"), ends().length, called("/auth/refresh"), socket.connects]).toEqual([0, 1, 0, 0]);
  });

  it.each([
    ["ringing", "ring", "/invite"],
    ["accepting", "accept", "/accept"],
  ] as const)("a screen closed while %s sends nothing after the socket opened", async (_case, action, path) => {
    const { made, onOfferAction } = controller(config({ control: { isInitiator: action === "ring" } }));
    await made.start();
    const opening = deferred<[number, unknown]>();
    routes["POST /v1/call-control/calls"] = () => opening.promise;
    const acting = made[action]();
    made.dispose();
    await acting;
    expect(called(path)).toBe(0);
    expect(onOfferAction).not.toHaveBeenCalledWith("accept");
  });

  it("shows socket errors with their details and billing warnings until the next state", async () => {
    const { made } = controller();
    await made.start();
    socket.receive("call:error", { title: " Kein Guthaben ", detail: "" });
    socket.receive("call:billing-error", {});
    expect(made.snapshot.error).toBe("Kein Guthaben");
    expect(made.snapshot.billingWarning).toBe("Die Abrechnung konnte vorübergehend nicht bestätigt werden.");
    socket.receive("call:state", record("ringing"));
    expect(made.snapshot.billingWarning).toBe("");
    made.dispose();
  });
});

describe("media", () => {
  async function live() {
    const setup = controller();
    await setup.made.start();
    await setup.made.startMedia();
    expect(setup.made.snapshot.mediaConnected).toBe(true);
    return setup;
  }

  it("publishes the local stream as main and shows the codec", async () => {
    const { made, sdk } = await live();
    expect(sdk.publisher.setStream).toHaveBeenCalledWith("main", expect.objectContaining({ audio: expect.anything(), video: expect.anything() }));
    expect(sdk.publisher.enableAudio).toHaveBeenCalledWith("main", true, false, {});
    expect(made.snapshot.preferredVideoCodec).toBe("VP8");
    made.dispose();
  });

  it.each([
    ["another role", { role: "producer" }, "Media token identity does not match the active call participant."],
    ["an unreadable expiry", { expiresAtUtc: "morgen" }, "Media authorization returned an invalid token expiry."],
    ["an expired ICE-server time", { iceServersExpiresAtUtc: iso(-1) }, "Media token endpoint returned an invalid or expired token."],
  ])("a bootstrap token with %s is refused and the call stays up", async (_case, change, message) => {
    routes["GET /v1/call-control/calls/call-1/bootstrap"] = () => [200, { mediaToken: authority(change), backendEndpoints: [] }];
    const { made } = controller();
    await made.start();
    await made.startMedia();
    expect(made.snapshot.error).toBe(message);
    expect(made.snapshot.mediaConnected).toBe(false);
    expect(ends()).toHaveLength(0);
    made.dispose();
  });

  it.each([
    ["a join URL on another host", { joinCallUrl: "https://media.evil.test/lb/v2/calls/call-1/join" }, ""],
    ["a plain-http join URL", { joinCallUrl: "http://media.fenro.cloud/lb/v2/calls/call-1/join" }, ""],
    ["a media base on another host", {}, "https://media.evil.test"],
  ])("%s never reaches the video client", async (_case, media, mediaBaseUrl) => {
    const base = config();
    const cfg = { ...base, media: { ...base.media, ...media }, mediaBaseUrl: mediaBaseUrl || base.mediaBaseUrl };
    const joinCall = vi.fn();
    const sdk = fakeSdk(async () => void joinCall());
    const { made } = controller(cfg, sdk);
    await made.start();
    await made.startMedia();
    expect(made.snapshot.error).toMatch(/not allowed|not configured/);
    expect(joinCall).not.toHaveBeenCalled();
    made.dispose();
  });

  it("a network change renews the media token and restarts ICE on send, then receive", async () => {
    const { made, sdk } = await live();
    window.dispatchEvent(new Event("online"));
    await made.refreshNetwork();
    await vi.advanceTimersByTimeAsync(0);
    expect(sdk.log).toEqual(["send ice servers", "send restart", "recv ice servers", "recv restart"]);
    made.dispose();
  });

  it("a rotation retries the gateway at 0, 250 and 750 ms, then ends the call", async () => {
    let attempts: number[] = [];
    routes["POST /v1/video-sdk/calls/call-1/gateway-authorization/refresh"] = () => {
      attempts.push(Date.now() - NOW);
      return [503, {}];
    };
    const { made } = await live();
    attempts = [];
    const start = Date.now();
    void made.refreshNetwork();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(attempts.map((at) => at - (start - NOW))).toEqual([0, 250, 1000]);
    expect(made.snapshot.error).toBe("Die Anrufberechtigung ist abgelaufen.");
    expect(ends()).toHaveLength(1);
  });

  it("ending during a start disposes what was created and stops the tracks, without an error", async () => {
    let release!: () => void;
    const sdk = fakeSdk(() => new Promise<void>((resolve) => (release = resolve)));
    const { made, media } = controller(config(), sdk);
    await made.start();
    const starting = made.startMedia();
    await vi.advanceTimersByTimeAsync(0);
    await made.end();
    release();
    await starting;
    expect(made.snapshot.error).toBe("");
    expect(media.tracks.every((track) => track.stop.mock.calls.length > 0)).toBe(true);
    expect(sdk.log).toEqual(expect.arrayContaining(["call disposed", "client disposed"]));
  });

  it("a failed media disposal does not stop the tear-down: the call still ends and the socket closes", async () => {
    routes["POST /v1/call-control/calls/call-1/media-token"] = () => [500, {}];
    routes["GET /v1/call-control/calls/call-1/bootstrap"] = () => [
      200,
      { mediaToken: authority({ expiresAtUtc: iso(2_000) }), backendEndpoints: ["https://gw1.media.fenro.cloud"] },
    ];
    const sdk = fakeSdk();
    sdk.joined.dispose = vi.fn(() => {
      throw new Error("the gateway is gone");
    });
    const { made } = controller(config(), sdk);
    await made.start();
    await made.startMedia();
    await vi.advanceTimersByTimeAsync(2_100);
    expect(made.snapshot.error).toBe("Die Anrufberechtigung ist abgelaufen.");
    expect(sdk.log).toContain("client disposed");
    expect(ends()).toHaveLength(1);
    expect(socket.connected).toBe(false);
  });

  it("the media token expires at its ICE-server time and ends the call", async () => {
    routes["GET /v1/call-control/calls/call-1/bootstrap"] = () => [
      200,
      { mediaToken: authority({ iceServersExpiresAtUtc: iso(3_000) }), backendEndpoints: ["https://gw1.media.fenro.cloud"] },
    ];
    routes["POST /v1/call-control/calls/call-1/media-token"] = () => [500, {}];
    const { made } = await live();
    await vi.advanceTimersByTimeAsync(3_100);
    expect(made.snapshot.error).toBe("Die Anrufberechtigung ist abgelaufen.");
    expect(made.snapshot.mediaConnected).toBe(false);
  });
});

// The call against the real video client: what its senders carry, and how it keeps media up.
describe("media over the real video client", () => {
  let kit: ReturnType<typeof testVideoClient>;
  beforeEach(() => {
    kit = testVideoClient();
  });
  afterEach(() => kit.restore());

  async function live() {
    const setup = controller(config(), { load: async () => kit.Client as never });
    await setup.made.start();
    await setup.made.startMedia();
    expect(setup.made.snapshot.mediaConnected).toBe(true);
    kit.connections()[0].moveTo("connected");
    return setup;
  }
  const audioOut = () => kit.senders("audio").map((sender) => sender.track!.enabled);

  it("publishes through the join URL on a configured host and mutes the microphone on the sender", async () => {
    const { made } = await live();
    expect(audioOut()).toEqual([true]);
    made.toggleMicrophone();
    expect(audioOut()).toEqual([false]);
    made.toggleCamera();
    expect(kit.senders("video").map((sender) => sender.track!.enabled)).toEqual([false]);
    made.dispose();
  });

  it("a transport that drops shows reconnecting, restarts ICE and is connected again", async () => {
    const { made } = await live();
    kit.connections()[0].moveTo("disconnected");
    expect(made.snapshot).toMatchObject({ mediaConnected: true, mediaReconnecting: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.sessions[0].requests.filter((body) => body.request === "configure")).toHaveLength(1);
    kit.connections()[0].moveTo("connected");
    expect(made.snapshot.mediaReconnecting).toBe(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(kit.calls).toHaveLength(1);
    expect(ends()).toHaveLength(0);
    made.dispose();
  });

  it("a lost gateway session is joined anew, with the microphone still muted", async () => {
    const { made } = await live();
    made.toggleMicrophone();
    kit.sessions[0].close();
    expect(made.snapshot.mediaReconnecting).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(kit.calls).toHaveLength(2);
    kit.connections().at(-1)!.moveTo("connected");
    expect(made.snapshot).toMatchObject({ mediaConnected: true, mediaReconnecting: false, microphoneOn: false });
    expect(audioOut()).toEqual([false]);
    expect(ends()).toHaveLength(0);
    made.dispose();
  });

  it.each([
    ["refuses every new session", "refuse"],
    ["never answers", "hang"],
  ] as const)("a gateway that %s ends the call once after 30 s", async (_case, joins) => {
    const { made } = await live();
    kit.joins = joins;
    kit.sessions[0].close();
    await vi.advanceTimersByTimeAsync(29_000);
    expect(made.snapshot).toMatchObject({ mediaReconnecting: true, error: "" });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(made.snapshot).toMatchObject({ mediaConnected: false, error: "Die Anrufverbindung wurde unterbrochen." });
    expect(ends()).toHaveLength(1);
    expect(socket.sent("call:end")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    made.dispose();
    expect(ends()).toHaveLength(1);
  });
});
