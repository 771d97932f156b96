import type { UpdateStatus } from "./updateStatus";

export const MIN_CHECK_SPACING_MS = 60_000;

// Only where nothing waits for the user: an offered or installed update holds the poller back.
const POLLABLE: ReadonlySet<UpdateStatus> = new Set<UpdateStatus>(["idle", "current", "error"]);

export interface UpdatePollerOptions {
  checkNow: () => Promise<unknown>;
  getStatus: () => UpdateStatus;
  initialDelayMs?: number;
  pollIntervalMs?: number;
  window: Window;
  document: Document;
}

// Background update checks on a timer and whenever the user comes back (focus, network,
// visibility). Events arriving together start at most one check. Returns the stop function.
export function startUpdatePoller({
  checkNow,
  getStatus,
  initialDelayMs = 4_000,
  pollIntervalMs = 900_000,
  window: win,
  document: doc,
}: UpdatePollerOptions): () => void {
  let stopped = false;
  let running = false;
  let lastStart: number | null = null;

  const tick = () => {
    if (stopped || running) return;
    // Monotonic, so a clock change cannot hold the poller back.
    const now = performance.now();
    if (lastStart !== null && now - lastStart < MIN_CHECK_SPACING_MS) return;
    if (!POLLABLE.has(getStatus())) return;
    lastStart = now;
    running = true;
    let check: Promise<unknown>;
    try {
      check = checkNow();
    } catch (failure) {
      check = Promise.reject(failure);
    }
    // The store shows the failure; the next tick tries again.
    check.then(
      () => {
        running = false;
      },
      () => {
        running = false;
      },
    );
  };
  const onVisibility = () => {
    if (doc.visibilityState === "visible") tick();
  };

  const first = win.setTimeout(tick, initialDelayMs);
  const interval = win.setInterval(tick, pollIntervalMs);
  win.addEventListener("focus", tick);
  win.addEventListener("online", tick);
  doc.addEventListener("visibilitychange", onVisibility);

  return () => {
    stopped = true;
    win.clearTimeout(first);
    win.clearInterval(interval);
    win.removeEventListener("focus", tick);
    win.removeEventListener("online", tick);
    doc.removeEventListener("visibilitychange", onVisibility);
  };
}
