import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { apiRequest } from "../../shared/apiRequest";
import { REQUEST_TIMEOUT_MS, SyncStatusStore } from "../../shared/syncStatus";
import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { SyncStatusLabel, SyncTicket } from "../../shared/syncStatus";
import { SYNCING_HOLD_MS, useSyncStatus } from "./useSyncStatus";

const at = (hours: number, minutes: number) => new Date(2025, 4, 6, hours, minutes).getTime();

// The hook on its own store, with every label it rendered.
function track(store: SyncStatusStore) {
  const rendered: string[] = [];
  const view = renderHook(() => {
    const status: SyncStatusLabel = useSyncStatus(store);
    rendered.push(status.label);
    return status;
  });
  return { view, rendered };
}

describe("title bar sync label hold", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("draws nothing new for a request that ends within the hold", () => {
    const store = new SyncStatusStore(true);
    store.succeed("messages", at(9, 0));
    const { view, rendered } = track(store);
    const first = view.result.current;
    act(() => store.begin("messages"));
    act(() => vi.advanceTimersByTime(SYNCING_HOLD_MS - 1));
    act(() => store.succeed("messages", at(9, 0)));
    act(() => vi.advanceTimersByTime(5 * SYNCING_HOLD_MS));
    expect(rendered).toEqual(["Synchronisiert · 09:00"]);
    expect(view.result.current).toBe(first);
  });

  it("shows syncing only once requests have run for the whole hold, and the outcome at once", () => {
    const store = new SyncStatusStore(true);
    const { view, rendered } = track(store);
    act(() => store.begin("messages"));
    act(() => vi.advanceTimersByTime(600));
    // The first ends and the next starts: the hold starts again with it.
    act(() => store.succeed("messages", at(9, 1)));
    act(() => store.begin("library"));
    act(() => vi.advanceTimersByTime(SYNCING_HOLD_MS - 1));
    expect(view.result.current.label).toBe("Synchronisiert · 09:01");
    act(() => vi.advanceTimersByTime(1));
    expect(view.result.current).toEqual({ label: "Synchronisierung …", tone: "syncing" });
    act(() => store.fail("library", "Zeitüberschreitung"));
    expect(view.result.current).toEqual({ label: "Teilweise synchronisiert", tone: "partial" });
    expect(rendered).toEqual([
      "Noch nicht synchronisiert",
      "Synchronisiert · 09:01",
      "Synchronisierung …",
      "Teilweise synchronisiert",
    ]);
  });

  it("shows Offline at once during a hold, and a mount during a request waits for the hold too", () => {
    const store = new SyncStatusStore(true);
    store.succeed("messages", at(10, 30));
    store.begin("messages");
    const { view } = track(store);
    expect(view.result.current.label).toBe("Synchronisiert · 10:30");
    act(() => store.setOnline(false));
    expect(view.result.current.label).toBe("Offline");
    act(() => store.setOnline(true));
    act(() => vi.advanceTimersByTime(SYNCING_HOLD_MS));
    expect(view.result.current.label).toBe("Synchronisierung …");
  });

  it("leaves no hold running once the title bar is gone", () => {
    const store = new SyncStatusStore(true);
    const { view, rendered } = track(store);
    let ticket: SyncTicket | undefined;
    act(() => {
      ticket = store.begin("messages");
    });
    view.unmount();
    // Only the running request's own time-out is left, and it goes with the request.
    expect(vi.getTimerCount()).toBe(1);
    act(() => vi.advanceTimersByTime(SYNCING_HOLD_MS));
    store.succeed("messages", at(11, 0), ticket);
    expect(vi.getTimerCount()).toBe(0);
    expect(rendered).toEqual(["Noch nicht synchronisiert"]);
  });
});

describe("title bar while the service does not answer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    removeFakeBridge();
  });

  it("leaves syncing for the failed-sync state once a request outlives the HTTP time-out, and a later success brings Synchronisiert back", async () => {
    let answering = false;
    installFakeBridge({
      // The first request is never answered; later ones are once the service is back.
      tavelo_api_request: () => (answering ? {} : new Promise(() => {})),
    });
    const store = new SyncStatusStore(true);
    const { view } = track(store);
    void apiRequest({ method: "GET", path: "/api/mobile/messenger/conversations?page=1" }, store);
    act(() => vi.advanceTimersByTime(SYNCING_HOLD_MS));
    expect(view.result.current.label).toBe("Synchronisierung …");
    act(() => vi.advanceTimersByTime(REQUEST_TIMEOUT_MS - SYNCING_HOLD_MS));
    expect(view.result.current).toEqual({ label: "Synchronisierungsfehler", tone: "error" });

    answering = true;
    vi.setSystemTime(at(10, 15));
    await act(async () => {
      await apiRequest({ method: "GET", path: "/api/mobile/messenger/conversations?page=1" }, store);
    });
    expect(view.result.current).toEqual({ label: "Synchronisiert · 10:15", tone: "synced" });
  });
});
