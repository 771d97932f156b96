import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

let loadMeetingRuntime: typeof import("./meetingRuntimeLoader").loadMeetingRuntime;
let loadVideoSdk: typeof import("../../../shared/media/videoSdkLoader").loadVideoSdk;

beforeEach(async () => {
  vi.resetModules();
  ({ loadMeetingRuntime } = await import("./meetingRuntimeLoader"));
  ({ loadVideoSdk } = await import("../../../shared/media/videoSdkLoader"));
});

const scripts = () => [...document.querySelectorAll<HTMLScriptElement>("script")];
const script = () => scripts()[0];

afterEach(() => {
  scripts().forEach((element) => element.remove());
  delete (window as { VideoClient?: unknown }).VideoClient;
});

class VideoClient {}

describe("meeting runtime loader", () => {
  it("forgets a failed load with its script, so the next join loads afresh", async () => {
    const first = loadMeetingRuntime();
    script().dispatchEvent(new Event("error"));
    await expect(first).rejects.toThrow("Der Medienclient konnte nicht geladen werden.");

    const second = loadMeetingRuntime();
    expect(scripts()).toHaveLength(1);
    (window as { VideoClient?: unknown }).VideoClient = { VideoClient };
    script().dispatchEvent(new Event("load"));
    await expect(second).resolves.toBe(VideoClient);
    expect(script().dataset.loaded).toBe("true");
    expect(script().getAttribute("src")).toBe("/call/vendor/videoclient-full.js");
  });

  it("calls a script without a constructor incomplete", async () => {
    const load = loadMeetingRuntime();
    script().dispatchEvent(new Event("load"));
    await expect(load).rejects.toThrow("Der Medienclient ist unvollständig.");
  });

  it("shares the call screen's script: a meeting after a call adds it once", async () => {
    const call = loadVideoSdk();
    (window as { VideoClient?: unknown }).VideoClient = VideoClient;
    script().dispatchEvent(new Event("load"));
    await expect(call).resolves.toBe(VideoClient);
    await expect(loadMeetingRuntime()).resolves.toBe(VideoClient);
    expect(scripts()).toHaveLength(1);
  });
});
