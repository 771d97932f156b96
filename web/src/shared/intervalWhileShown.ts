// A timer that runs only while the window is shown (the document visible and, when asked, the
// window focused). A window in the tray keeps no timer: each tick there would do nothing, yet
// it still wakes the page and, through it, the whole engine. Shown again, the timer starts
// afresh and its first tick comes a whole interval later. Returns the stop operation.
export function intervalWhileShown(
  tick: () => void,
  intervalMs: number,
  { needsFocus = false }: { needsFocus?: boolean } = {},
): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;

  const shown = () => document.visibilityState !== "hidden" && (!needsFocus || document.hasFocus());
  const update = () => {
    if (shown()) {
      if (timer === undefined) timer = setInterval(tick, intervalMs);
    } else if (timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };

  document.addEventListener("visibilitychange", update);
  if (needsFocus) {
    window.addEventListener("focus", update);
    window.addEventListener("blur", update);
  }
  update();

  return () => {
    document.removeEventListener("visibilitychange", update);
    window.removeEventListener("focus", update);
    window.removeEventListener("blur", update);
    clearInterval(timer);
    timer = undefined;
  };
}
