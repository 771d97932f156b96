import { afterEach, describe, expect, it, vi } from "vitest";

import { GatewaySocket } from "./testing/gatewaySocket";
import { VideoClient } from "./VideoClient";
import type { VideoCall } from "./videoCall";

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("video client", () => {
  it("defines the global VideoClient once, even when loaded twice", async () => {
    const scope = globalThis as unknown as { VideoClient?: unknown };
    delete scope.VideoClient;
    await import("./index");
    const first = scope.VideoClient;
    expect(first).toBe(VideoClient);
    scope.VideoClient = function Earlier() {};
    vi.resetModules();
    await import("./index");
    expect(scope.VideoClient).not.toBe(VideoClient);
    delete scope.VideoClient;
  });

  const ENDPOINTS = ["https://gw1.media.fenro.cloud", "https://media.fenro.cloud"];
  const JOIN = "https://media.fenro.cloud/lb/v2/calls/call-1/join?role=user";

  function stubService(reply: Record<string, unknown>) {
    const sockets = vi.fn();
    vi.stubGlobal("WebSocket", sockets);
    const fetched = vi.fn(
      async (_url: string, _init: RequestInit) =>
        new Response(JSON.stringify(reply), { status: 200, headers: { "content-type": "application/json" } }),
    );
    vi.stubGlobal("fetch", fetched);
    return { sockets, fetched };
  }
  const client = (backendEndpoints = ENDPOINTS) =>
    new VideoClient({ userId: "u1", displayName: "Ana", backendEndpoints, token: async () => "media" });

  it.each([
    ["another host", "wss://evil.test/janus"],
    ["plain WebSocket for a TLS endpoint", "ws://gw1.media.fenro.cloud/janus"],
    ["no address", ""],
  ])("refuses a gateway on %s before connecting to it", async (_case, gatewayUrl) => {
    const { sockets, fetched } = stubService({ gatewayUrl, room: 7, gatewayToken: "t" });
    await expect(client().joinCall("call-1", { joinUrl: JOIN })).rejects.toThrow(/media gateway/);
    expect(sockets).not.toHaveBeenCalled();
    // The join request carried the token, and would not follow a redirect with it.
    expect(fetched.mock.calls[0][1].redirect).toBe("error");
  });

  it.each([
    ["a join URL on another host", ["https://gw1.media.fenro.cloud"], JOIN],
    ["a plain-http join URL", ENDPOINTS, "http://media.fenro.cloud/lb/v2/calls/call-1/join"],
    ["a join URL with credentials", ENDPOINTS, "https://user:pw@media.fenro.cloud/lb/v2/calls/call-1/join"],
    ["a plain-http renewal endpoint", ["http://gw1.media.fenro.cloud", "https://media.fenro.cloud"], JOIN],
    ["no endpoint at all", [], JOIN],
  ])("sends the media token to no address for %s", async (_case, endpoints, joinUrl) => {
    const { fetched } = stubService({ gatewayUrl: "wss://gw1.media.fenro.cloud/janus", room: 7, gatewayToken: "t" });
    await expect(client(endpoints).joinCall("call-1", { joinUrl })).rejects.toThrow(/not one of the call's endpoints|not valid/);
    expect(fetched).not.toHaveBeenCalled();
  });

  describe("a left call", () => {
    const NOW = Date.parse("2026-12-16T10:00:00.000Z");
    const GATEWAY = "wss://gw1.media.fenro.cloud/janus";

    // The media service: the join answers at once, each gateway-token request when the test says.
    function stubGateway() {
      vi.useFakeTimers({ now: NOW, toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
      GatewaySocket.made = [];
      // The gateway opens a session, attaches and joins at once.
      GatewaySocket.reply = (request) =>
        request.janus === "message"
          ? { janus: "event", plugindata: { data: { videoroom: "joined", id: 9, publishers: [] } } }
          : { janus: "success", data: { id: 5 } };
      vi.stubGlobal("WebSocket", GatewaySocket);
      const renewals: Array<(expiresInMs: number) => void> = [];
      const reply = (body: Record<string, unknown>) =>
        new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } });
      const grant = (expiresInMs: number) => ({
        gatewayToken: `gw-${renewals.length}`,
        gatewayTokenExpiresAtUtc: new Date(Date.now() + expiresInMs).toISOString(),
      });
      let joinGate: Promise<void> = Promise.resolve();
      vi.stubGlobal(
        "fetch",
        vi.fn(async (url: string) => {
          if (url.includes("/join")) {
            await joinGate;
            return reply({ gatewayUrl: GATEWAY, room: 7, pin: "p", ...grant(10_000) });
          }
          if (url.endsWith("/gateway-token")) return new Promise<Response>((resolve) => renewals.push((ms) => resolve(reply(grant(ms)))));
          return reply({ contract: "gateway-media-reauthorization-v1" });
        }),
      );
      // Holds the join's answer until the returned release.
      const holdJoin = () => {
        let release = () => {};
        joinGate = new Promise<void>((resolve) => (release = resolve));
        return release;
      };
      return { renewals, holdJoin };
    }

    it.each([
      ["the timer's renewal", () => vi.advanceTimersByTimeAsync(8_000)],
      ["a re-authorization", (call: VideoCall) => void call._request("JWT", { token: "media-2" }).catch(() => {})],
    ])("%s answered after leaving renews nothing more", async (_case, startRenewal) => {
      const { renewals } = stubGateway();
      const call = await client().joinCall("call-1", { joinUrl: JOIN });
      await startRenewal(call);
      await vi.advanceTimersByTimeAsync(0);
      expect(renewals).toHaveLength(1);
      await call.dispose();
      renewals[0](10_000);
      await vi.advanceTimersByTimeAsync(120_000);
      expect(renewals).toHaveLength(1);
      expect(GatewaySocket.made.map((socket) => socket.closed)).toEqual([true]);
    });

    it("a join answered after the client was disposed hands out no call and keeps no session", async () => {
      const { holdJoin, renewals } = stubGateway();
      const release = holdJoin();
      const media = client();
      const joining = media.joinCall("call-1", { joinUrl: JOIN });
      await vi.advanceTimersByTimeAsync(0);
      await media.dispose();
      release();
      await expect(joining).rejects.toThrow(/disposed/);
      await vi.advanceTimersByTimeAsync(120_000);
      expect(GatewaySocket.made.filter((socket) => !socket.closed)).toEqual([]);
      expect(renewals).toEqual([]);
    });
  });
});
