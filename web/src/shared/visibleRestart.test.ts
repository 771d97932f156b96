import { beforeEach, describe, expect, it } from "vitest";

import type { CommandArgs, NativeBridge } from "./bridge";
import { VISIBLE_RESTART_KEY, requestVisibleRestart, restoreVisibleRestart } from "./visibleRestart";

// A bridge that records the commands and answers from a table (an Error rejects with its text).
function fakeBridge(answers: Record<string, unknown>) {
  const calls: string[] = [];
  const bridge: NativeBridge = {
    invoke: <T>(command: string, _args?: CommandArgs) => {
      calls.push(command);
      const answer = answers[command];
      return answer instanceof Error
        ? Promise.reject(answer.message)
        : Promise.resolve((answer ?? null) as T);
    },
    listen: () => () => {},
  };
  return { bridge, calls };
}

describe("visible restart", () => {
  beforeEach(() => localStorage.clear());

  it("keeps the key pending while the restart is asked for and drops it when that fails", async () => {
    const ok = fakeBridge({ desktop_restart_visible: null });
    await requestVisibleRestart(ok.bridge, localStorage);
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBe("pending");

    localStorage.clear();
    const failing = fakeBridge({ desktop_restart_visible: new Error("Could not persist restart intent") });
    await expect(requestVisibleRestart(failing.bridge, localStorage)).rejects.toBe(
      "Could not persist restart intent",
    );
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBeNull();
  });

  it.each([
    { restored: true, pending: false, shows: false, answer: true },
    { restored: true, pending: true, shows: false, answer: true },
    { restored: false, pending: true, shows: true, answer: true },
    { restored: false, pending: false, shows: false, answer: false },
  ])(
    "restore answering $restored with the key pending=$pending shows the window itself: $shows",
    async ({ restored, pending, shows, answer }) => {
      if (pending) localStorage.setItem(VISIBLE_RESTART_KEY, "pending");
      const { bridge, calls } = fakeBridge({ desktop_restore_visible_restart: restored });
      expect(await restoreVisibleRestart(bridge, localStorage)).toBe(answer);
      expect(calls).toEqual(
        shows
          ? ["desktop_restore_visible_restart", "desktop_show_main_window"]
          : ["desktop_restore_visible_restart"],
      );
      expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBeNull();
    },
  );

  it("passes a failed show on and keeps the key for the next start", async () => {
    localStorage.setItem(VISIBLE_RESTART_KEY, "pending");
    const { bridge } = fakeBridge({
      desktop_restore_visible_restart: false,
      desktop_show_main_window: new Error("window is gone"),
    });
    await expect(restoreVisibleRestart(bridge, localStorage)).rejects.toBe("window is gone");
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBe("pending");
  });

  it("outside the shell answers false without touching storage", async () => {
    localStorage.setItem(VISIBLE_RESTART_KEY, "pending");
    expect(await restoreVisibleRestart(null, localStorage)).toBe(false);
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBe("pending");
  });
});
