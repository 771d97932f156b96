import { isBag, listen } from "./sdkEvents";

export type ConnectionReport = "connected" | "reconnecting" | "failed";

export const RECONNECT_LIMIT_MS = 30_000;

const RECONNECTING_STATES = new Set(["connecting", "suspended", "closed", "disconnected", "failed"]);

function stateOf(payload: unknown): string {
  if (typeof payload === "string") return payload;
  return isBag(payload) && typeof payload.state === "string" ? payload.state : "";
}

function connectedOf(payload: unknown): boolean | null {
  if (typeof payload === "boolean") return payload;
  if (isBag(payload) && typeof payload.isConnected === "boolean") return payload.isConnected;
  return null;
}

// Turns the client's connection events into reports; reconnecting for longer than the limit
// reports failed.
export function trackConnection(meeting: unknown, report: (state: ConnectionReport) => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const send = (state: ConnectionReport) => {
    if (state === "reconnecting") {
      timer ??= setTimeout(() => {
        timer = null;
        report("failed");
      }, RECONNECT_LIMIT_MS);
    } else {
      stopTimer();
    }
    report(state);
  };
  const stops = [
    listen(meeting, "transportStateChange", (payload) => {
      const state = stateOf(payload);
      if (state === "connected") send("connected");
      else if (RECONNECTING_STATES.has(state)) send("reconnecting");
    }),
    listen(meeting, "isConnected", (payload) => {
      const connected = connectedOf(payload);
      if (connected !== null) send(connected ? "connected" : "reconnecting");
    }),
    listen(meeting, "callClosed", () => send("failed")),
    listen(meeting, "callEnded", () => send("failed")),
  ];
  return () => {
    stopTimer();
    stops.forEach((stop) => stop());
  };
}
