import { afterEach, describe, expect, it, vi } from "vitest";

import { JanusSession } from "./janusSession";

// A gateway socket that opens and answers every request with the given Janus reply.
class GatewaySocket extends EventTarget {
  static made: GatewaySocket[] = [];
  static reply: (request: Record<string, unknown>) => Record<string, unknown> = () => ({});
  closed = false;
  constructor(readonly url: string) {
    super();
    GatewaySocket.made.push(this);
    queueMicrotask(() => this.dispatchEvent(new Event("open")));
  }
  send(text: string) {
    const request = JSON.parse(text) as Record<string, unknown>;
    const answer = { ...GatewaySocket.reply(request), transaction: request.transaction };
    queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify(answer) })));
  }
  close() {
    if (this.closed) return;
    this.closed = true;
    this.dispatchEvent(new Event("close"));
  }
}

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
