// Focus that a step took away counts as lost: it is on nothing, on the page, on a removed
// element, or on one that can no longer take it (disabled while the step runs, or no longer
// drawn; without layout, in a test document, every element counts as drawn).
export function focusIsLost(): boolean {
  const active = document.activeElement;
  if (active === null || active === document.body || !active.isConnected) return true;
  if (active.matches(":disabled")) return true;
  return active.getClientRects().length === 0 && document.documentElement.getClientRects().length > 0;
}

// The window's main content region: where focus goes when the place it came from is gone.
export const MAIN_CONTENT_ID = "tavelo-main-content";

export function focusMainContent(): void {
  document.getElementById(MAIN_CONTENT_ID)?.focus({ preventScroll: true });
}

// How long a control may stay disabled after its step (a slow answer) before focus is given up on.
const WAIT_MS = 10_000;
const WAIT_FRAMES = 600;

// Gives focus back to `control` once it can take it again, as long as nothing else took it.
export function returnFocusTo(control: HTMLElement | null): void {
  if (!control) return;
  // The monotonic clock: a step of the wall clock neither ends the wait nor lengthens it.
  const started = performance.now();
  let frames = 0;
  const attempt = () => {
    if (!control.isConnected || !focusIsLost()) return;
    if (control.matches(":disabled") && performance.now() - started < WAIT_MS && frames < WAIT_FRAMES) {
      frames += 1;
      requestAnimationFrame(attempt);
      return;
    }
    control.focus({ preventScroll: true });
  };
  attempt();
}

// Runs a step started from `control` and then gives focus back to it if the step lost it.
export async function keepingFocus<T>(control: HTMLElement | null, step: () => Promise<T> | T): Promise<T> {
  try {
    return await step();
  } finally {
    returnFocusTo(control);
  }
}
