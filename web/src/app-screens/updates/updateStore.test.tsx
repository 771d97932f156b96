import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { deferred, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { VISIBLE_RESTART_KEY } from "../../shared/visibleRestart";
import { installUpdaterShell, offer, storeFor } from "./testShell";
import { ROLLBACK_REFUSED_TEXT } from "./updater";
import { UPDATE_PREFERENCES_KEY } from "./updatePreferences";
import { DESKTOP_ONLY_TEXT, NOT_CHECKED_TEXT, useDesktopUpdate } from "./updateStore";
import type { UpdateStore } from "./updateStore";

// Every status the store passes through, in order.
function statusesOf(store: UpdateStore) {
  const seen: string[] = [];
  store.subscribe(() => {
    const { status } = store.getState();
    if (seen[seen.length - 1] !== status) seen.push(status);
  });
  return seen;
}

const notify = (channel = "stable") =>
  localStorage.setItem(UPDATE_PREFERENCES_KEY, JSON.stringify({ channel, mode: "notify" }));

beforeEach(() => localStorage.clear());
afterEach(removeFakeBridge);

describe("update check", () => {
  it.each([
    ["stable", "Mozilla/5.0 (X11; Linux x86_64)", "stable-linux", false],
    ["rollback", "Mozilla/5.0 (X11; Linux x86_64)", "rollback-linux", true],
    ["stable", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "stable-windows", false],
    ["stable", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "stable-darwin", false],
  ])("on the %s channel under %s asks the feed for %s", async (channel, agent, target, downgrades) => {
    notify(channel);
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => null });
    await storeFor(agent).checkNow();
    expect(fake.callsOf("plugin:updater|check")).toEqual([
      { target, allowDowngrades: downgrades, timeout: 15000 },
    ]);
  });

  it("starts idle and reports an up-to-date program when nothing is offered", async () => {
    installUpdaterShell({ "plugin:updater|check": () => null });
    const store = storeFor();
    expect(store.getState()).toMatchObject({ status: "idle", message: NOT_CHECKED_TEXT });
    const seen = statusesOf(store);
    await store.checkNow(true);
    expect(seen).toEqual(["checking", "current"]);
    expect(store.getState()).toMatchObject({
      message: "Tavelo Desktop ist auf dem neuesten Stand.",
      availableVersion: undefined,
    });
  });

  it("in notify mode offers the update and downloads nothing, even for an automatic check", async () => {
    notify();
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => offer("0.2.0") });
    const store = storeFor();
    await store.checkNow(true);
    expect(store.getState()).toMatchObject({
      status: "available",
      availableVersion: "0.2.0",
      message: "Update 0.2.0 ist verfügbar.",
    });
    expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([]);
  });

  it("installs at once when automatic, with progress from the download events", async () => {
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => offer("0.2.0", {}, 7) }, [
      { event: "Started", data: { contentLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 250 } },
      { event: "Finished" },
    ]);
    const store = storeFor();
    const seen = statusesOf(store);
    const progress: (number | undefined)[] = [];
    store.subscribe(() => progress.push(store.getState().progress));
    await store.checkNow(true);

    expect(seen).toEqual(["checking", "available", "downloading", "ready"]);
    expect(new Set(progress)).toEqual(new Set([undefined, 0, 33, 100]));
    expect(store.getState().message).toBe(
      "Update geprüft und installiert. Ein Neustart schließt die Aktualisierung ab.",
    );
    const [install] = fake.callsOf("plugin:updater|download_and_install");
    expect(install.rid).toBe(7);
    expect(install.onEvent).toEqual(expect.any(String));
  });

  it("a manual check offers the update without installing it", async () => {
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => offer("0.2.0") });
    const store = storeFor();
    await store.checkNow();
    expect(store.getState().status).toBe("available");
    expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([]);
  });

  it("leaves the progress empty without a content length, then 100 when installed", async () => {
    installUpdaterShell({ "plugin:updater|check": () => offer("0.2.0") }, [
      { event: "Started", data: {} },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Finished" },
    ]);
    const store = storeFor();
    const progress = new Set<number | undefined>();
    store.subscribe(() => {
      if (store.getState().status === "downloading") progress.add(store.getState().progress);
    });
    await store.checkNow(true);
    expect([...progress]).toEqual([undefined]);
    expect(store.getState()).toMatchObject({ status: "ready", progress: 100 });
  });

  it.each([
    [{ rollback_from: "0.1.104" }, "available", "Rollback 0.1.100 ist verfügbar."],
    [{ rollback_from: "0.1.103" }, "error", `Updateprüfung fehlgeschlagen: ${ROLLBACK_REFUSED_TEXT}`],
    [{}, "error", `Updateprüfung fehlgeschlagen: ${ROLLBACK_REFUSED_TEXT}`],
  ])("a rollback entry %j ends %s", async (raw, status, message) => {
    notify("rollback");
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => offer("0.1.100", raw, 3) });
    const store = storeFor();
    await store.checkNow(true);
    expect(store.getState()).toMatchObject({ status, message });
    expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([]);
    expect(fake.callsOf("plugin:resources|close")).toEqual(status === "error" ? [{ rid: 3 }] : []);
  });

  it("shares one running check between callers and releases the previous handle on the next", async () => {
    notify();
    const answer = deferred<unknown>();
    let rid = 0;
    const { fake } = installUpdaterShell({
      "plugin:updater|check": () => {
        rid += 1;
        return rid === 1 ? answer.promise : offer("0.2.1", {}, rid);
      },
    });
    const store = storeFor();
    const first = store.checkNow();
    const second = store.checkNow();
    expect(second).toBe(first);
    answer.resolve(offer("0.2.0", {}, 1));
    await first;
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);

    await store.checkNow();
    expect(fake.callsOf("plugin:resources|close")).toEqual([{ rid: 1 }]);
    expect(store.getState().availableVersion).toBe("0.2.1");
  });

  it.each([
    ["check", { "plugin:updater|check": () => { throw "The update server answered HTTP 503."; } },
      "Updateprüfung fehlgeschlagen: The update server answered HTTP 503."],
    ["install", {
      "plugin:updater|check": () => offer("0.2.0"),
      "plugin:updater|download_and_install": () => { throw "The update's signature does not verify."; },
    }, "Update konnte nicht installiert werden: The update's signature does not verify."],
  ])("a failed %s ends in the error status with the facility's text", async (_step, handlers, message) => {
    installUpdaterShell(handlers);
    const store = storeFor();
    await expect(store.checkNow(true)).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({ status: "error", message });
  });

  it("outside the shell fails with the desktop-only text", async () => {
    const store = storeFor();
    await store.checkNow();
    expect(store.getState()).toMatchObject({
      status: "error",
      message: `Updateprüfung fehlgeschlagen: ${DESKTOP_ONLY_TEXT}`,
    });
  });
});

describe("a check and the preferences or an installed update", () => {
  it.each([
    // Rollback handles are fetched with downgrades allowed: switching to automatic during the
    // feed wait must not install one without the user's go-ahead.
    ["rollback", "a switch to stable and automatic", false, { channel: "stable", mode: "automatic" }, { rollback_from: "0.1.104" }],
    ["stable", "a switch to notify", false, { channel: "stable", mode: "notify" }, {}],
    ["stable", "no change", true, null, {}],
  ] as const)(
    "an automatic check on the %s channel with %s during the feed wait installs: %s",
    async (channel, _change, installs, during, raw) => {
      if (channel === "rollback") notify("rollback");
      const answer = deferred<unknown>();
      const { fake } = installUpdaterShell({ "plugin:updater|check": () => answer.promise });
      const store = storeFor();
      const check = store.checkNow(true);
      if (during) store.setPreferences(during);
      answer.resolve(offer("0.1.100", raw));
      await check;
      expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(installs ? 1 : 0);
      if (channel === "rollback") {
        expect(store.getState()).toMatchObject({ status: "available", message: "Rollback 0.1.100 ist verfügbar." });
      }
    },
  );

  it("a switch while the previous handle is released does not change the channel the check asks or installs for", async () => {
    notify("rollback");
    const released = deferred<null>();
    const { fake } = installUpdaterShell({
      "plugin:updater|check": (args) => offer("0.1.100", { rollback_from: "0.1.104" }, args.target === "rollback-linux" ? 1 : 2),
      "plugin:resources|close": () => released.promise,
    });
    const store = storeFor();
    await store.checkNow();
    const check = store.checkNow(true);
    store.setPreferences({ channel: "stable", mode: "automatic" });
    released.resolve(null);
    await check;
    expect(fake.callsOf("plugin:updater|check").map((call) => call.target)).toEqual(["rollback-linux", "rollback-linux"]);
    expect(fake.callsOf("plugin:updater|download_and_install")).toEqual([]);
    expect(store.getState()).toMatchObject({ status: "available", message: "Rollback 0.1.100 ist verfügbar." });
  });

  it("a check while an update installs or waits for the restart keeps its handle and the ready state", async () => {
    notify();
    const installing = deferred<null>();
    const { fake } = installUpdaterShell({
      "plugin:updater|check": () => offer("0.2.0", {}, 5),
      "plugin:updater|download_and_install": () => installing.promise,
    });
    const store = storeFor();
    await store.checkNow();
    const install = store.install();
    expect(store.getState().status).toBe("downloading");
    await store.checkNow();
    installing.resolve(null);
    await install;
    expect(store.getState().status).toBe("ready");

    await store.checkNow();
    await store.checkNow(true);
    expect(store.getState()).toMatchObject({
      status: "ready",
      message: "Update geprüft und installiert. Ein Neustart schließt die Aktualisierung ab.",
    });
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(fake.callsOf("plugin:resources|close")).toEqual([]);
  });
});

describe("update preferences and restart", () => {
  it("a preference changed while an update installs or after it keeps the restart notice and installs nothing again", async () => {
    const installing = deferred<null>();
    const { fake } = installUpdaterShell({
      "plugin:updater|check": () => offer("0.2.0"),
      "plugin:updater|download_and_install": () => installing.promise,
    });
    const store = storeFor();
    const check = store.checkNow(true);
    await Promise.resolve();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(store.getState().status).toBe("downloading");
    store.setPreferences({ channel: "stable", mode: "notify" });
    installing.resolve(null);
    await check;
    store.setPreferences({ channel: "stable", mode: "automatic" });
    expect(store.getState()).toMatchObject({
      preferences: { channel: "stable", mode: "automatic" },
      status: "ready",
      message: "Update geprüft und installiert. Ein Neustart schließt die Aktualisierung ab.",
    });
    await store.checkNow(true);
    expect(store.getState().status).toBe("ready");
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(fake.callsOf("plugin:updater|download_and_install")).toHaveLength(1);
  });

  it("storing preferences forces notify for rollback, returns to idle and keeps the offered update", async () => {
    const { fake } = installUpdaterShell({ "plugin:updater|check": () => offer("0.2.0") });
    const store = storeFor();
    await store.checkNow();
    store.setPreferences({ channel: "rollback", mode: "automatic" });
    expect(store.getState()).toMatchObject({
      preferences: { channel: "rollback", mode: "notify" },
      status: "idle",
      message: "Einstellung gespeichert. Bitte erneut nach Updates suchen.",
    });
    expect(JSON.parse(localStorage.getItem(UPDATE_PREFERENCES_KEY)!)).toEqual({ channel: "rollback", mode: "notify" });
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
    expect(fake.callsOf("plugin:resources|close")).toEqual([]);
  });

  it("a failed restart stays ready without a pending key and can be tried again", async () => {
    let fails = true;
    const { fake } = installUpdaterShell({
      "plugin:updater|check": () => offer("0.2.0"),
      desktop_restart_visible: () => {
        if (fails) throw "Could not persist restart intent";
        return null;
      },
    });
    const store = storeFor();
    await store.checkNow(true);
    await store.restart();
    expect(store.getState().status).toBe("ready");
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBeNull();
    fails = false;
    await store.restart();
    expect(fake.callsOf("desktop_restart_visible")).toHaveLength(2);
    expect(localStorage.getItem(VISIBLE_RESTART_KEY)).toBe("pending");
  });

  it("asks for the store migration once, and only under Windows", async () => {
    const migration = {
      available: true,
      packaged: false,
      packageFamilyName: null,
      storeVersion: null,
      storeUrl: "https://apps.microsoft.com/detail/tavelo",
      message: "",
    };
    const { fake } = installUpdaterShell({ tavelo_windows_store_migration: () => migration });
    const linux = storeFor();
    await linux.loadStoreMigration();
    expect(linux.getState().windowsStoreMigration).toBeNull();

    const windows = storeFor("Mozilla/5.0 (Windows NT 10.0; Win64; x64)");
    await windows.loadStoreMigration();
    await windows.loadStoreMigration();
    expect(windows.getState().windowsStoreMigration).toEqual(migration);
    expect(fake.callsOf("tavelo_windows_store_migration")).toHaveLength(1);
  });

  it("cannot be read outside its provider", () => {
    expect(() => renderHook(() => useDesktopUpdate())).toThrow(
      "useDesktopUpdate must be used inside DesktopUpdateProvider",
    );
  });
});
