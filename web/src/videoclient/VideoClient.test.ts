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

  it.each([
    ["another host", "wss://evil.test/janus"],
    ["plain WebSocket for a TLS endpoint", "ws://gw1.media.fenro.cloud/janus"],
    ["no address", ""],
  ])("refuses a gateway on %s before connecting to it", async (_case, gatewayUrl) => {
    const sockets = vi.fn();
    vi.stubGlobal("WebSocket", sockets);
    vi.stubGlobal(
      "fetch",
      vi.fn(async () =>
        new Response(JSON.stringify({ gatewayUrl, room: 7, gatewayToken: "t" }), {
          status: 200,
          headers: { "content-type": "application/json" },
        }),
      ),
    );
    const client = new VideoClient({
      userId: "u1",
      displayName: "Ana",
      backendEndpoints: ["https://gw1.media.fenro.cloud"],
      token: async () => "media",
    });
    await expect(client.joinCall("call-1", { joinUrl: "https://media.fenro.cloud/lb/v2/calls/call-1/join" })).rejects.toThrow(
      /media gateway/,
    );
    expect(sockets).not.toHaveBeenCalled();
  });
});
