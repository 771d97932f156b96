import { afterEach, describe, expect, it, vi } from "vitest";

import { VideoClient } from "./VideoClient";

afterEach(() => vi.unstubAllGlobals());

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
});
