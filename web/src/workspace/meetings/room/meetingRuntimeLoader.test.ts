import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

let loadMeetingRuntime: typeof import("./meetingRuntimeLoader").loadMeetingRuntime;

beforeEach(async () => {
  vi.resetModules();
  ({ loadMeetingRuntime } = await import("./meetingRuntimeLoader"));
});

const script = () => document.querySelector<HTMLScriptElement>('script[data-workspace-meeting-runtime="true"]');

afterEach(() => {
  script()?.remove();
  delete (window as { VideoClient?: unknown }).VideoClient;
});

describe("meeting runtime loader", () => {
  it("forgets a failed load with its script, so the next join loads afresh", async () => {
    const first = loadMeetingRuntime();
    script()!.dispatchEvent(new Event("error"));
    await expect(first).rejects.toThrow("Der Medienclient konnte nicht geladen werden.");
    expect(script()).toBeNull();

    const second = loadMeetingRuntime();
    expect(second).not.toBe(first);
    class VideoClient {}
    (window as { VideoClient?: unknown }).VideoClient = { VideoClient };
    script()!.dispatchEvent(new Event("load"));
    await expect(second).resolves.toBe(VideoClient);
    expect(script()!.dataset.loaded).toBe("true");
    expect(script()!.getAttribute("src")).toBe("/call/vendor/videoclient-full.js");
    expect(loadMeetingRuntime()).toBe(second);
  });

  it("calls a script without a constructor incomplete", async () => {
    const load = loadMeetingRuntime();
    script()!.dispatchEvent(new Event("load"));
    await expect(load).rejects.toThrow("Der Medienclient ist unvollständig.");
    expect(script()).toBeNull();
  });
});
