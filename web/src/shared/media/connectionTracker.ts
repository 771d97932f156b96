// How a media connection stands, read from the video client's events and the browser's
// network events: "connected"; "reconnecting" while a transport or the network is down;
// "lost" when the gateway session closed or the call ended; "failed" once reconnecting (or
// lost) lasted longer than the limit without a "connected" in between.
export type ConnectionReport = "connected" | "reconnecting" | "lost" | "failed";

export const RECONNECT_LIMIT_MS = 30_000;

const RECONNECTING_STATES = new Set(["connecting", "suspended", "closed", "disconnected", "failed"]);

type Listener = (payload: unknown) => void;

interface Emitter {
  on?(event: string, listener: Listener): unknown;
  off?(event: string, listener: Listener): unknown;
}

function listen(target: unknown, event: string, listener: Listener): () => void {
  const emitter = target as Emitter | null;
  if (!emitter || typeof emitter.on !== "function") return () => {};
  emitter.on(event, listener);
  return () => emitter.off?.(event, listener);
}

const isBag = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

function stateOf(payload: unknown): string {
  if (typeof payload === "string") return payload;
  return isBag(payload) && typeof payload.state === "string" ? payload.state : "";
}

function connectedOf(payload: unknown): boolean | null {
  if (typeof payload === "boolean") return payload;
  if (isBag(payload) && typeof payload.isConnected === "boolean") return payload.isConnected;
  return null;
}

// Watches one joined call at a time (a new gateway session is watched in place of the old
// one); the limit runs across such switches until a "connected" report stops it.
export class ConnectionTracker {
  private stops: Array<() => void> = [];
  private timer: ReturnType<typeof setTimeout> | null = null;
  private transportUp = true;
  private stopped = false;
  private readonly onOffline = () => this.send("reconnecting");
  // Back online: the transport says whether the call is through.
  private readonly onOnline = () => {
    if (this.transportUp) this.send("connected");
  };

  constructor(
    private readonly report: (state: ConnectionReport) => void,
    private readonly limitMs = RECONNECT_LIMIT_MS,
  ) {
    window.addEventListener("offline", this.onOffline);
    window.addEventListener("online", this.onOnline);
  }

  // A call that has just connected.
  watch(call: unknown): void {
    this.unwatch();
    if (this.stopped) return;
    this.transportUp = true;
    this.stops = [
      listen(call, "transportStateChange", (payload) => {
        const state = stateOf(payload);
        if (state === "connected") this.transport(true);
        else if (RECONNECTING_STATES.has(state)) this.transport(false);
      }),
      listen(call, "isConnected", (payload) => {
        const connected = connectedOf(payload);
        if (connected !== null) this.transport(connected);
      }),
      listen(call, "callClosed", () => this.send("lost")),
      listen(call, "callEnded", () => this.send("lost")),
    ];
  }

  stop(): void {
    this.stopped = true;
    this.unwatch();
    this.stopTimer();
    window.removeEventListener("offline", this.onOffline);
    window.removeEventListener("online", this.onOnline);
  }

  private unwatch() {
    for (const stop of this.stops.splice(0)) stop();
  }

  private transport(up: boolean) {
    this.transportUp = up;
    if (!up) this.send("reconnecting");
    else if (typeof navigator === "undefined" || navigator.onLine !== false) this.send("connected");
  }

  private stopTimer() {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  private send(state: ConnectionReport) {
    if (this.stopped) return;
    if (state === "connected") {
      this.stopTimer();
    } else {
      this.timer ??= setTimeout(() => {
        this.timer = null;
        this.report("failed");
      }, this.limitMs);
    }
    this.report(state);
  }
}

// The meeting room's tracker for one joined meeting; returns the way to stop it.
export function trackConnection(meeting: unknown, report: (state: ConnectionReport) => void): () => void {
  const tracker = new ConnectionTracker(report);
  tracker.watch(meeting);
  return () => tracker.stop();
}
