import { afterEach, describe, expect, it, vi } from "vitest";

import { JanusSession } from "./janusSession";
import { GatewaySocket } from "./testing/gatewaySocket";

afterEach(() => {
  vi.unstubAllGlobals();
  GatewaySocket.made = [];
});

describe("gateway session", () => {
  it("a session the gateway refuses (an expired token) closes its socket", async () => {
    vi.stubGlobal("WebSocket", GatewaySocket);
    GatewaySocket.reply = () => ({ janus: "error", error: { code: 403, reason: "Unauthorized request (wrong or missing secret/token)" } });
    await expect(JanusSession.open("wss://gw1.media.fenro.cloud/janus", "expired")).rejects.toThrow(/refused the request: Unauthorized/);
    expect(GatewaySocket.made.map((socket) => socket.closed)).toEqual([true]);
  });

  it("an accepted session keeps its socket open until it is destroyed", async () => {
    vi.stubGlobal("WebSocket", GatewaySocket);
    GatewaySocket.reply = (request) => ({ janus: "success", data: { id: 77 }, session_id: request.session_id });
    const session = await JanusSession.open("wss://gw1.media.fenro.cloud/janus", "valid");
    expect(GatewaySocket.made[0].closed).toBe(false);
    await session.destroy();
    expect(GatewaySocket.made[0].closed).toBe(true);
  });
});
