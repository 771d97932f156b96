// The service's time now, as its answers to the shell said it (their Date), carried on by the
// page's monotonic clock; the page's own clock only while the shell has heard no answer, or
// outside the shell. Lifetimes the service hands out are judged by it, so a page whose wall
// clock is wrong or steps keeps them.
import { nativeBridge } from "./bridge";

export function serviceNow(): number {
  const time = nativeBridge()?.serviceTime?.();
  return typeof time === "number" && Number.isFinite(time) ? time : Date.now();
}
