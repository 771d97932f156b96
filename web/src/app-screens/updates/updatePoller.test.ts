import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred } from "../../shared/testing/fakeNativeBridge";
import { startUpdatePoller } from "./updatePoller";
import type { UpdateStatus } from "./updateStatus";

let status: UpdateStatus;
let visibility: DocumentVisibilityState;
let stop: () => void = () => {};

beforeEach(() => {
  vi.useFakeTimers();
  status = "idle";
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
});

afterEach(() => {
  stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function poll(checkNow: () => Promise<unknown> = () => Promise.resolve()) {
  const spy = vi.fn(checkNow);
  stop = startUpdatePoller({ checkNow: spy, getStatus: () => status, window, document });
  return spy;
}

const seconds = (n: number) => vi.advanceTimersByTimeAsync(n * 1000);
const focus = () => window.dispatchEvent(new Event("focus"));

describe("startUpdatePoller", () => {
  it("checks 4 s after start and then every 15 minutes", async () => {
    const check = poll();
    await seconds(3.9);
    expect(check).not.toHaveBeenCalled();
    await seconds(0.1);
    expect(check).toHaveBeenCalledTimes(1);
    await seconds(900);
    expect(check).toHaveBeenCalledTimes(2);
    await seconds(900);
    expect(check).toHaveBeenCalledTimes(3);
  });

  it("keeps a minute between the checks it starts", async () => {
    const check = poll();
    await seconds(4);
    await seconds(30);
    focus();
    expect(check).toHaveBeenCalledTimes(1);
    await seconds(31);
    focus();
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("starts one check for focus, online and visibility arriving together", async () => {
    const check = poll();
    focus();
    window.dispatchEvent(new Event("online"));
    document.dispatchEvent(new Event("visibilitychange"));
    expect(check).toHaveBeenCalledTimes(1);
  });

  it("ignores a visibility change to hidden", async () => {
    visibility = "hidden";
    const check = poll();
    document.dispatchEvent(new Event("visibilitychange"));
    expect(check).not.toHaveBeenCalled();
    visibility = "visible";
    document.dispatchEvent(new Event("visibilitychange"));
    expect(check).toHaveBeenCalledTimes(1);
  });

  it.each<[UpdateStatus, boolean]>([
    ["idle", true],
    ["current", true],
    ["error", true],
    ["checking", false],
    ["available", false],
    ["downloading", false],
    ["ready", false],
  ])("in status %s starts a check: %s", async (current, starts) => {
    status = current;
    const check = poll();
    await seconds(4);
    expect(check).toHaveBeenCalledTimes(starts ? 1 : 0);
  });

  it("starts nothing while its own check runs, and retries after a failure", async () => {
    const first = deferred<void>();
    let calls = 0;
    const check = poll(() => (++calls === 1 ? first.promise : Promise.resolve()));
    focus();
    await seconds(120);
    focus();
    expect(check).toHaveBeenCalledTimes(1);
    first.reject(new Error("offline"));
    await seconds(0);
    focus();
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("does nothing after stop", async () => {
    const check = poll();
    stop();
    focus();
    window.dispatchEvent(new Event("online"));
    document.dispatchEvent(new Event("visibilitychange"));
    await seconds(1800);
    expect(check).not.toHaveBeenCalled();
  });
});
