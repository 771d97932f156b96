import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { intervalWhileShown } from "./intervalWhileShown";

let visibility: DocumentVisibilityState = "visible";
let focused = true;

beforeEach(() => {
  vi.useFakeTimers();
  visibility = "visible";
  focused = true;
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  vi.spyOn(document, "hasFocus").mockImplementation(() => focused);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const hide = () => {
  visibility = "hidden";
  document.dispatchEvent(new Event("visibilitychange"));
};
const show = () => {
  visibility = "visible";
  document.dispatchEvent(new Event("visibilitychange"));
};

describe("intervalWhileShown", () => {
  it("keeps no timer while hidden and starts a whole interval afresh when shown", async () => {
    const tick = vi.fn();
    const stop = intervalWhileShown(tick, 1000);
    await vi.advanceTimersByTimeAsync(2500);
    expect(tick).toHaveBeenCalledTimes(2);

    hide();
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(tick).toHaveBeenCalledTimes(2);

    show();
    await vi.advanceTimersByTimeAsync(999);
    expect(tick).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(tick).toHaveBeenCalledTimes(3);
    stop();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("starts hidden without a timer, and asked for focus, stops on blur and starts on focus", async () => {
    visibility = "hidden";
    const hiddenTick = vi.fn();
    const stopHidden = intervalWhileShown(hiddenTick, 1000);
    expect(vi.getTimerCount()).toBe(0);
    stopHidden();

    visibility = "visible";
    const tick = vi.fn();
    const stop = intervalWhileShown(tick, 1000, { needsFocus: true });
    focused = false;
    window.dispatchEvent(new Event("blur"));
    await vi.advanceTimersByTimeAsync(5000);
    expect(tick).not.toHaveBeenCalled();
    focused = true;
    window.dispatchEvent(new Event("focus"));
    await vi.advanceTimersByTimeAsync(1000);
    expect(tick).toHaveBeenCalledTimes(1);

    // Stopped, no event starts it again.
    stop();
    hide();
    show();
    window.dispatchEvent(new Event("focus"));
    expect(vi.getTimerCount()).toBe(0);
    expect(hiddenTick).not.toHaveBeenCalled();
  });
});
