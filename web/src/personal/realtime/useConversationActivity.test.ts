import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { useConversationActivity } from "./useConversationActivity";

describe("useConversationActivity with a wall clock that steps", () => {
  const reports: { at: number; activity: string }[] = [];
  beforeEach(() => {
    vi.useFakeTimers({ now: Date.parse("2026-12-16T08:00:00Z") });
    reports.length = 0;
    installFakeBridge({
      tavelo_api_request: (args) => {
        const { body } = (args as { request: { body: { activity: string } } }).request;
        reports.push({ at: performance.now(), activity: body.activity });
        return {};
      },
    });
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
  });
  afterEach(() => {
    removeFakeBridge();
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    ["back an hour", -60 * 60_000],
    ["ahead three days", 3 * 24 * 60 * 60_000],
  ])("stepped %s while typing: typing stops within 4 s and presence goes on every 30 s", async (_name, step) => {
    const { rerender } = renderHook(({ draft }) => useConversationActivity(true, "conv-1", draft), { initialProps: { draft: "" } });
    await vi.advanceTimersByTimeAsync(2_000);
    rerender({ draft: "Hallo" });
    await vi.advanceTimersByTimeAsync(1_000);
    const typedAt = performance.now();
    expect(reports.map((r) => r.activity)).toEqual(["presence.changed", "typing.started"]);

    vi.setSystemTime(Date.now() + step);
    await vi.advanceTimersByTimeAsync(65_000);
    const stopped = reports.find((r) => r.activity === "typing.stopped");
    expect(stopped && stopped.at - typedAt).toBeLessThanOrEqual(4_000);
    expect(reports.filter((r) => r.activity === "typing.started")).toHaveLength(1);
    expect(reports.filter((r) => r.activity === "presence.changed")).toHaveLength(3);
  });
});
