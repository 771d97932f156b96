import { afterEach, describe, expect, it } from "vitest";

import { apiRequest, delegatedCallRequest } from "./apiRequest";
import type { NativeBridge } from "./bridge";
import { SyncStatusStore } from "./syncStatus";

interface Call {
  command: string;
  args: unknown;
}

// A shell bridge whose answers the test settles by hand.
function installBridge() {
  const calls: Call[] = [];
  const pending: { resolve: (value: unknown) => void; reject: (text: string) => void }[] = [];
  const bridge: NativeBridge = {
    invoke: <T>(command: string, args?: Record<string, unknown>) => {
      calls.push({ command, args });
      return new Promise<T>((resolve, reject) => pending.push({ resolve: resolve as (v: unknown) => void, reject }));
    },
    listen: () => () => {},
  };
  window.__TAVELO__ = bridge;
  return { calls, pending };
}

afterEach(() => {
  delete window.__TAVELO__;
});

describe("request functions", () => {
  it("count a mobile request under its domain and record its success", async () => {
    const { calls, pending } = installBridge();
    const store = new SyncStatusStore(true);
    const answer = apiRequest({ method: "GET", path: "/api/mobile/channels?limit=5" }, store);
    expect(calls).toEqual([
      {
        command: "tavelo_api_request",
        args: { request: { method: "GET", path: "/api/mobile/channels?limit=5", body: undefined } },
      },
    ]);
    expect(store.domain("channels").activeRequests).toBe(1);
    pending[0].resolve({ items: [] });
    await expect(answer).resolves.toEqual({ items: [] });
    expect(store.domain("channels").activeRequests).toBe(0);
    expect(store.domain("channels").lastSuccessfulSyncAt).toEqual(expect.any(Number));
  });

  it("pass the shell's error text on unchanged and record it", async () => {
    const { pending } = installBridge();
    const store = new SyncStatusStore(true);
    const answer = apiRequest({ method: "PATCH", path: "/api/mobile/account/email", body: { email: "a@b.c" } }, store);
    pending[0].reject("E-Mail-Adresse ist ungültig.");
    await expect(answer).rejects.toBe("E-Mail-Adresse ist ungültig.");
    expect(store.domain("account")).toEqual({ activeRequests: 0, lastError: "E-Mail-Adresse ist ungültig." });
  });

  it("send a delegated call request for the messaging profile", async () => {
    const { calls, pending } = installBridge();
    const store = new SyncStatusStore(true);
    const answer = delegatedCallRequest("p1", { method: "POST", path: "/api/messenger-calls/offers", body: { a: 1 } }, store);
    expect(calls[0]).toEqual({
      command: "tavelo_delegated_call_request",
      args: { request: { producerId: "p1", method: "POST", path: "/api/messenger-calls/offers", body: { a: 1 } } },
    });
    expect(store.domain("other").activeRequests).toBe(1);
    pending[0].resolve(null);
    await answer;
    expect(store.domain("other").activeRequests).toBe(0);
  });

  it("outside the shell fail with a text of their own and still settle the counter", async () => {
    const store = new SyncStatusStore(true);
    await expect(apiRequest({ method: "GET", path: "/api/mobile/library" }, store)).rejects.toThrow(
      "Die Desktop-App ist nicht verfügbar.",
    );
    expect(store.domain("library")).toEqual({ activeRequests: 0, lastError: "Die Desktop-App ist nicht verfügbar." });
  });
});
