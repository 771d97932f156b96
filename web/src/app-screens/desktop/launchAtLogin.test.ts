import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { AUTOSTART_KEY, initLaunchAtLogin, setLaunchAtLogin } from "./launchAtLogin";

// The launch-at-login facility as the shell answers it; `obeys` false models a refusing system.
function facility(initially: boolean, obeys = true) {
  const state = { enabled: initially };
  const fake = installFakeBridge({
    "plugin:autostart|is_enabled": () => state.enabled,
    "plugin:autostart|enable": () => {
      if (obeys) state.enabled = true;
      return null;
    },
    "plugin:autostart|disable": () => {
      if (obeys) state.enabled = false;
      return null;
    },
  });
  return { state, fake };
}

beforeEach(() => localStorage.clear());
afterEach(removeFakeBridge);

describe("launch at login", () => {
  it("switches the facility on at the first start and remembers it", async () => {
    const { state } = facility(false);
    await expect(initLaunchAtLogin(true)).resolves.toBe(true);
    expect(state.enabled).toBe(true);
    expect(localStorage.getItem(AUTOSTART_KEY)).toBe("enabled");
  });

  it("leaves the key absent when the system refuses, so the next start tries again", async () => {
    facility(false, false);
    await expect(initLaunchAtLogin(true)).rejects.toThrow("Der Autostart wurde vom Betriebssystem nicht aktiviert.");
    expect(localStorage.getItem(AUTOSTART_KEY)).toBeNull();
  });

  it("follows the system's state on later starts without changing it", async () => {
    localStorage.setItem(AUTOSTART_KEY, "enabled");
    const { fake } = facility(false);
    await expect(initLaunchAtLogin(true)).resolves.toBe(false);
    expect(localStorage.getItem(AUTOSTART_KEY)).toBe("disabled");
    expect(fake.callsOf("plugin:autostart|enable")).toHaveLength(0);
  });

  it("touches nothing outside the shell", async () => {
    await expect(initLaunchAtLogin(false)).resolves.toBe(false);
    expect(localStorage.getItem(AUTOSTART_KEY)).toBeNull();
  });

  it("fails a switch the system does not take and keeps the last stored value", async () => {
    localStorage.setItem(AUTOSTART_KEY, "enabled");
    facility(true, false);
    await expect(setLaunchAtLogin(false, true)).rejects.toThrow(
      "Der Autostart wurde vom Betriebssystem nicht deaktiviert.",
    );
    expect(localStorage.getItem(AUTOSTART_KEY)).toBe("enabled");
  });

  it("runs a second switch only after the first has finished", async () => {
    const { state, fake } = facility(true);
    const gate = deferred<null>();
    fake.handlers["plugin:autostart|disable"] = async () => {
      await gate.promise;
      state.enabled = false;
      return null;
    };
    const off = setLaunchAtLogin(false, true);
    const on = setLaunchAtLogin(true, true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(fake.calls.map((call) => call.command)).toEqual(["plugin:autostart|disable"]);
    gate.resolve(null);
    await expect(off).resolves.toBe(false);
    await expect(on).resolves.toBe(true);
    expect(fake.calls.map((call) => call.command)).toEqual([
      "plugin:autostart|disable",
      "plugin:autostart|is_enabled",
      "plugin:autostart|enable",
      "plugin:autostart|is_enabled",
    ]);
    expect(localStorage.getItem(AUTOSTART_KEY)).toBe("enabled");
  });
});
