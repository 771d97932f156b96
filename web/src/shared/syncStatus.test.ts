import { describe, expect, it, vi } from "vitest";

import { SyncStatusStore, syncDomainOf, syncStatusLabel } from "./syncStatus";

const at = (hours: number, minutes: number) => new Date(2025, 4, 6, hours, minutes).getTime();

describe("sync status label", () => {
  it("stays syncing while one of two requests of a domain runs, then reads an error", () => {
    const store = new SyncStatusStore(true);
    store.begin("messages");
    store.begin("messages");
    store.fail("messages", "Zeitüberschreitung");
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Synchronisierung …", tone: "syncing" });
    store.succeed("conversations", at(9, 0));
    expect(syncStatusLabel(store.snapshot()).tone).toBe("syncing");
    store.fail("messages", "Zeitüberschreitung");
    expect(store.domain("messages")).toEqual({ activeRequests: 0, lastError: "Zeitüberschreitung" });
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Teilweise synchronisiert", tone: "partial" });
  });

  it("reads an error when no domain without error has succeeded", () => {
    const store = new SyncStatusStore(true);
    store.begin("account");
    store.succeed("account", at(8, 0));
    store.begin("account");
    store.fail("account", "401");
    // The failing domain keeps its earlier success, but it does not count as synchronised.
    expect(store.domain("account").lastSuccessfulSyncAt).toBe(at(8, 0));
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Synchronisierungsfehler", tone: "error" });
    store.begin("account");
    store.succeed("account", at(8, 30));
    expect(store.domain("account")).toEqual({ activeRequests: 0, lastSuccessfulSyncAt: at(8, 30) });
  });

  it("shows the latest success as hour and minute and never counts below zero", () => {
    const store = new SyncStatusStore(true);
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Noch nicht synchronisiert", tone: "idle" });
    store.succeed("library", at(9, 5));
    store.succeed("channels", at(14, 7));
    expect(store.domain("library").activeRequests).toBe(0);
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Synchronisiert · 14:07", tone: "synced" });
  });

  it("shows Offline at once whatever the domains hold, and follows the window's events", () => {
    const store = new SyncStatusStore(true);
    const stop = store.watchConnectivity(window);
    const seen: boolean[] = [];
    const unsubscribe = store.subscribe((state) => seen.push(state.online));
    store.begin("messages");
    window.dispatchEvent(new Event("offline"));
    expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Offline", tone: "offline" });
    window.dispatchEvent(new Event("online"));
    expect(syncStatusLabel(store.snapshot()).tone).toBe("syncing");
    stop();
    unsubscribe();
    window.dispatchEvent(new Event("offline"));
    expect(store.snapshot().online).toBe(true);
    expect(seen).toEqual([true, false, true]);
  });

  it("shows a request that has waited longer than the HTTP time-out as a failed sync while it runs, until it ends", () => {
    vi.useFakeTimers();
    try {
      const store = new SyncStatusStore(true);
      store.succeed("conversations", Date.parse("2026-12-16T08:00:00Z"));
      const slow = store.begin("messages");
      vi.advanceTimersByTime(29_999);
      expect(syncStatusLabel(store.snapshot()).tone).toBe("syncing");
      vi.advanceTimersByTime(1);
      expect(syncStatusLabel(store.snapshot())).toEqual({ label: "Teilweise synchronisiert", tone: "partial" });
      // Its late answer ends the failed state.
      store.succeed("messages", Date.now(), slow);
      expect(syncStatusLabel(store.snapshot()).tone).toBe("synced");
      // A request begun after one went overdue is syncing again; its success shows the service
      // answers, so the overdue one no longer counts, also when it answers after all.
      const lost = store.begin("messages");
      vi.advanceTimersByTime(30_000);
      expect(syncStatusLabel(store.snapshot()).tone).toBe("partial");
      const quick = store.begin("messages");
      expect(syncStatusLabel(store.snapshot()).tone).toBe("syncing");
      store.succeed("messages", Date.now(), quick);
      expect(syncStatusLabel(store.snapshot()).tone).toBe("synced");
      store.succeed("messages", Date.now(), lost);
      expect(store.domain("messages")).toMatchObject({ activeRequests: 0 });
      expect(store.domain("messages").overdueRequests).toBeUndefined();
      // One that ends in time leaves no timer behind.
      store.succeed("messages", Date.now(), store.begin("messages"));
      vi.advanceTimersByTime(60_000);
      expect(syncStatusLabel(store.snapshot()).tone).toBe("synced");
    } finally {
      vi.useRealTimers();
    }
  });

  it("replaces the whole state on every change", () => {
    const store = new SyncStatusStore(true);
    const before = store.snapshot();
    store.begin("calls");
    expect(store.snapshot()).not.toBe(before);
    expect(before.domains).toEqual({});
  });
});

describe("sync domain of a path", () => {
  it.each([
    ["/api/mobile/messenger/conversations", "conversations"],
    ["/api/mobile/messenger/conversations?limit=20", "conversations"],
    ["/api/mobile/messenger/mutes/c1", "conversations"],
    ["/api/mobile/messenger/blacklist/u1", "conversations"],
    ["/api/mobile/messenger/reports", "conversations"],
    ["/api/mobile/messenger/conversations/c1/archive", "conversations"],
    ["/api/mobile/directory/search?q=a", "conversations"],
    ["/api/mobile/messenger/conversations/c1/messages", "messages"],
    ["/api/mobile/notifications/unread", "notifications"],
    ["/api/mobile/account/pseudo", "account"],
    ["/api/mobile/channels/feed", "channels"],
    ["/api/mobile/library/items", "library"],
    ["/api/mobile/calls/history", "calls"],
    ["/api/messenger-calls/offers/o1/accept", "other"],
    ["/api/mobile/messenger", "other"],
  ])("%s counts under %s", (path, domain) => {
    expect(syncDomainOf(path)).toBe(domain);
  });
});
