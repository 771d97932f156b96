import { intervalWhileShown } from "./intervalWhileShown";

// Drives a periodic refresh: one run at a time, none while the window is hidden or offline.
// Skipped triggers are not queued; the next trigger simply tries again. The task learns how
// many runs have started (1 for the first). A hidden window keeps no timer; showing it again
// triggers at once. Returns the stop operation.
export function startPolling(
  task: (run: number) => unknown,
  intervalMs: number,
  runAtOnce = true,
): () => void {
  let stopped = false;
  let running = false;
  let runs = 0;

  const trigger = () => {
    if (stopped || running) return;
    if (typeof navigator !== "undefined" && navigator.onLine === false) return;
    if (typeof document !== "undefined" && document.visibilityState === "hidden") return;
    running = true;
    runs += 1;
    const run = runs;
    void (async () => {
      try {
        await task(run);
      } catch {
        // Each screen shows its own failures; the poll just goes on.
      } finally {
        running = false;
      }
    })();
  };

  const stopTimer = intervalWhileShown(trigger, intervalMs);
  window.addEventListener("focus", trigger);
  window.addEventListener("online", trigger);
  document.addEventListener("visibilitychange", trigger);
  if (runAtOnce) trigger();

  return () => {
    stopped = true;
    stopTimer();
    window.removeEventListener("focus", trigger);
    window.removeEventListener("online", trigger);
    document.removeEventListener("visibilitychange", trigger);
  };
}
