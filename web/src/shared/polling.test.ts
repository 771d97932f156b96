import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { startPolling } from "./polling";

let online = true;
let visibility: DocumentVisibilityState = "visible";

beforeEach(() => {
  vi.useFakeTimers();
  online = true;
  visibility = "visible";
  vi.spyOn(navigator, "onLine", "get").mockImplementation(() => online);
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Lets the awaited task settle.
const settle = () => vi.advanceTimersByTimeAsync(0);

describe("startPolling", () => {
  it("runs at once and on every interval, telling the task how many runs have started", async () => {
    const task = vi.fn(async () => {});
    const stop = startPolling(task, 1000);
    expect(task).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    expect(task.mock.calls.map((call) => (call as unknown[])[0])).toEqual([1, 2, 3]);
    stop();
  });

  it("waits for the first interval without the run-at-once flag", async () => {
    const task = vi.fn();
    const stop = startPolling(task, 1000, false);
    expect(task).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1000);
    expect(task).toHaveBeenCalledTimes(1);
    stop();
  });

  it("never overlaps runs and drops skipped triggers instead of queuing them", async () => {
    let finish: () => void = () => {};
    const task = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const stop = startPolling(task, 1000);
    await vi.advanceTimersByTimeAsync(3000);
    window.dispatchEvent(new Event("focus"));
    expect(task).toHaveBeenCalledTimes(1);
    finish();
    await settle();
    expect(task).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new Event("focus"));
    expect(task).toHaveBeenCalledTimes(2);
    stop();
  });

  it("makes no runs while offline or hidden; coming online or visible triggers one", async () => {
    online = false;
    const task = vi.fn();
    const stop = startPolling(task, 1000);
    await vi.advanceTimersByTimeAsync(5000);
    expect(task).not.toHaveBeenCalled();
    online = true;
    window.dispatchEvent(new Event("online"));
    expect(task).toHaveBeenCalledTimes(1);
    await settle();

    visibility = "hidden";
    await vi.advanceTimersByTimeAsync(5000);
    document.dispatchEvent(new Event("visibilitychange"));
    expect(task).toHaveBeenCalledTimes(1);
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(task).toHaveBeenCalledTimes(2);
    stop();
  });

  it("keeps no timer while hidden; shown again it runs at once and then every interval", async () => {
    const task = vi.fn();
    const stop = startPolling(task, 1000);
    visibility = "hidden";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(vi.getTimerCount()).toBe(0);
    await vi.advanceTimersByTimeAsync(600);
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(task).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(999);
    expect(task).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(task).toHaveBeenCalledTimes(3);
    stop();
  });

  it("swallows a failing run and goes on", async () => {
    const task = vi.fn(async () => {
      throw new Error("Dienst nicht erreichbar");
    });
    const stop = startPolling(task, 1000);
    await vi.advanceTimersByTimeAsync(1000);
    expect(task).toHaveBeenCalledTimes(2);
    stop();
  });

  it("after stop lets a running run finish and starts none, not even on events", async () => {
    let finish: () => void = () => {};
    const task = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const stop = startPolling(task, 1000);
    stop();
    finish();
    await settle();
    window.dispatchEvent(new Event("focus"));
    window.dispatchEvent(new Event("online"));
    document.dispatchEvent(new Event("visibilitychange"));
    await vi.advanceTimersByTimeAsync(5000);
    expect(task).toHaveBeenCalledTimes(1);
  });
});
