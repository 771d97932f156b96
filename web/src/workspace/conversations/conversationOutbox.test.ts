import { renderHook } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  COMMAND_CHANGED,
  ConversationOutbox,
  isConversationSendConflict,
  isDue,
  OUTBOX_FULL,
  OUTBOX_LIMIT,
  OUTBOX_SENT_EVENT,
  OUTBOX_WAKE_EVENT,
  outboxErrorText,
  SCOPE_REQUIRED,
  STORAGE_UNAVAILABLE,
} from "./conversationOutbox";
import { deferred } from "../../shared/testing/fakeNativeBridge";
import { flushConversationOutbox, useConversationOutboxFlusher } from "./useConversationOutboxFlusher";

const OWNER = { userId: "u1", workspaceId: "ws1", membershipId: "m1" };
const body = (text: string) => ({ text, parentMessageId: null, attachmentFileIds: [] });
const PATH = "/api/workspaces/v1/ws1/conversations";
const never = () => false;

let outboxes: ConversationOutbox[] = [];
function open(owner = OWNER) {
  const outbox = new ConversationOutbox(owner);
  outboxes.push(outbox);
  return outbox;
}

beforeEach(() => {
  vi.stubGlobal("indexedDB", new IDBFactory());
});

afterEach(() => {
  for (const outbox of outboxes) outbox.close();
  outboxes = [];
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("conversation outbox storage", () => {
  it("keeps commands of its own scope across a reopen, in staging order", async () => {
    const first = open();
    await first.stage("c1", body("one"), "r1");
    await first.stage("c2", body("two"), "r2");
    await open({ ...OWNER, membershipId: "m2" }).stage("c1", body("other membership"), "r3");
    first.close();

    const again = open();
    const items = await again.refresh();
    expect(items.map((item) => [item.clientRequestId, item.conversationId, item.body.text, item.status, item.attempts])).toEqual([
      ["r1", "c1", "one", "queued", 0],
      ["r2", "c2", "two", "queued", 0],
    ]);
    expect(again.getSnapshot()).toEqual({ items, error: null });
  });

  it("keeps one command for a repeated request id and refuses changed content", async () => {
    const outbox = open();
    const wakes: unknown[] = [];
    const onWake = (event: Event) => wakes.push((event as CustomEvent).detail);
    window.addEventListener(OUTBOX_WAKE_EVENT, onWake);
    try {
      await outbox.stage("c1", body("hello"), "r1");
      await outbox.stage("c1", body("hello"), "r1");
      await expect(outbox.stage("c1", body("changed"), "r1")).rejects.toThrow(COMMAND_CHANGED);
      await expect(outbox.stage("c2", body("hello"), "r1")).rejects.toThrow(COMMAND_CHANGED);
    } finally {
      window.removeEventListener(OUTBOX_WAKE_EVENT, onWake);
    }
    expect(await outbox.refresh()).toHaveLength(1);
    expect(wakes).toEqual([outbox.scope, outbox.scope]);
  });

  it("refuses a command past the limit and keeps the others", async () => {
    const outbox = open();
    for (let i = 0; i < OUTBOX_LIMIT; i += 1) await outbox.stage("c1", body(`m${i}`), `r${i}`);
    await expect(outbox.stage("c1", body("one more"), "extra")).rejects.toThrow(OUTBOX_FULL);
    expect(await outbox.refresh()).toHaveLength(OUTBOX_LIMIT);
    // Re-staging one already there is not a new command.
    await expect(outbox.stage("c1", body("m0"), "r0")).resolves.toMatchObject({ clientRequestId: "r0" });
  });

  it("backs off 3, 6, 12, 24, 48 and then 60 seconds", async () => {
    const now = 1_000_000;
    vi.spyOn(Date, "now").mockReturnValue(now);
    const outbox = open();
    await outbox.stage("c1", body("x"), "r1");
    const delays: number[] = [];
    for (let i = 0; i < 7; i += 1) {
      await outbox.failed("r1", false);
      delays.push((await outbox.refresh())[0].nextAttemptAt - now);
    }
    expect(delays).toEqual([3_000, 6_000, 12_000, 24_000, 48_000, 60_000, 60_000]);
    expect((await outbox.refresh())[0]).toMatchObject({ status: "queued", attempts: 7 });
    await outbox.failed("unknown", true);
    expect(await outbox.refresh()).toHaveLength(1);
  });

  it("counts a retry time set before the wall clock went back as due", async () => {
    const now = 1_000_000;
    vi.spyOn(Date, "now").mockReturnValue(now);
    const outbox = open();
    await outbox.stage("c1", body("x"), "r1");
    await outbox.failed("r1", false);
    const [command] = await outbox.refresh();
    expect(isDue(command, now)).toBe(false);
    expect(isDue(command, now - 60 * 60_000)).toBe(true);
    expect(isDue({ ...command, nextAttemptAt: now + 60_000 }, now)).toBe(false);
  });

  it("fails without storage and tries again at the next use", async () => {
    vi.stubGlobal("indexedDB", undefined);
    const outbox = open();
    await expect(outbox.stage("c1", body("x"), "r1")).rejects.toThrow(STORAGE_UNAVAILABLE);
    await expect(outbox.refresh()).rejects.toThrow(STORAGE_UNAVAILABLE);
    expect(outbox.getSnapshot().error).toBeInstanceOf(Error);
    vi.stubGlobal("indexedDB", new IDBFactory());
    await outbox.stage("c1", body("x"), "r1");
    expect(outbox.getSnapshot()).toMatchObject({ items: [{ clientRequestId: "r1" }], error: null });
  });

  it("needs a user, a workspace and a membership", () => {
    for (const owner of [
      { ...OWNER, userId: " " },
      { ...OWNER, workspaceId: "" },
      { ...OWNER, membershipId: "" },
    ]) {
      expect(() => new ConversationOutbox(owner)).toThrow(SCOPE_REQUIRED);
    }
  });
});

describe("conversation outbox delivery", () => {
  it("sends each due command once with its request id and membership, then reports it", async () => {
    const outbox = open();
    await outbox.stage("c 1", { text: "hi", parentMessageId: "p1", attachmentFileIds: ["f1"] }, "r1");
    const request = vi.fn(async () => ({ messageId: "msg1" }));
    const sent: unknown[] = [];
    const onSent = (event: Event) => sent.push((event as CustomEvent).detail);
    window.addEventListener(OUTBOX_SENT_EVENT, onSent);
    try {
      await flushConversationOutbox(outbox, PATH, request, never);
      await flushConversationOutbox(outbox, PATH, request, never);
    } finally {
      window.removeEventListener(OUTBOX_SENT_EVENT, onSent);
    }
    expect(request.mock.calls).toEqual([
      [
        "POST",
        `${PATH}/c%201/messages`,
        { text: "hi", parentMessageId: "p1", attachmentFileIds: ["f1"], clientRequestId: "r1", expectedMembershipId: "m1" },
      ],
    ]);
    expect(sent).toEqual([{ scope: outbox.scope, conversationId: "c 1", message: { messageId: "msg1" } }]);
    expect(await outbox.refresh()).toEqual([]);
  });

  it("keeps a command after a failed delivery; a refusal waits for a retry", async () => {
    const outbox = open();
    await outbox.stage("c1", body("server down"), "r1");
    await outbox.stage("c1", body("refused"), "r2");
    const request = vi.fn(async (_method: string, _path: string, sentBody?: unknown): Promise<unknown> => {
      if ((sentBody as { clientRequestId: string }).clientRequestId === "r1") throw Object.assign(new Error("busy"), { status: 500 });
      throw new Error("Request failed (409)");
    });
    await flushConversationOutbox(outbox, PATH, request, never);
    const items = await outbox.refresh();
    expect(items.map((item) => [item.clientRequestId, item.status, item.attempts])).toEqual([
      ["r1", "queued", 1],
      ["r2", "conflict", 1],
    ]);

    // Neither is due now: the first waits its delay, the conflict waits for the user.
    request.mockClear();
    await flushConversationOutbox(outbox, PATH, request, never);
    expect(request).not.toHaveBeenCalled();

    await outbox.retry("r2");
    request.mockImplementation(async () => ({ messageId: "ok" }));
    await flushConversationOutbox(outbox, PATH, request, never);
    expect(request).toHaveBeenCalledTimes(1);
    expect((await outbox.refresh()).map((item) => item.clientRequestId)).toEqual(["r1"]);
  });

  it("stops at a lost session without counting an attempt, and sends every command once the session is back", async () => {
    const outbox = open();
    await outbox.stage("c1", body("first"), "r1");
    await outbox.stage("c1", body("second"), "r2");
    const lost = deferred<unknown>();
    const request = vi.fn((): Promise<unknown> => lost.promise);
    const walk = flushConversationOutbox(outbox, PATH, request, never);
    await vi.waitFor(() => expect(request).toHaveBeenCalledTimes(1));
    lost.reject("Die Workspace-Sitzung ist abgelaufen.");
    await walk;
    expect(request).toHaveBeenCalledTimes(1);
    expect((await outbox.refresh()).map((item) => [item.clientRequestId, item.status, item.attempts, item.nextAttemptAt])).toEqual([
      ["r1", "queued", 0, 0],
      ["r2", "queued", 0, 0],
    ]);

    request.mockImplementation(async () => ({ messageId: "ok" }));
    await flushConversationOutbox(outbox, PATH, request, never);
    expect(request).toHaveBeenCalledTimes(3);
    expect(await outbox.refresh()).toEqual([]);
  });

  it("sends nothing while offline", async () => {
    const outbox = open();
    await outbox.stage("c1", body("later"), "r1");
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const request = vi.fn(async () => ({}));
    await flushConversationOutbox(outbox, PATH, request, never);
    expect(request).not.toHaveBeenCalled();
    expect(await outbox.refresh()).toHaveLength(1);
  });
});

describe("conversation outbox failures", () => {
  it.each([
    [{ status: 409 }, true],
    [Object.assign(new Error("HTTP 500 (422)"), { status: 500 }), false],
    [new Error("Workspace request failed: 403"), true],
    [new Error("HTTP 4000"), false],
    [new Error("429 Too Many Requests"), false],
    ["410 gone", true],
    [new Error("network down"), false],
    // The transport's own numbers (a proxy's status, milliseconds) say nothing about the message.
    ["error sending request: CONNECT tunnel failed, response 403", false],
    ["error sending request: Failed to connect to api.tavelo.app port 443 after 404 ms: Couldn't connect to server", false],
  ])("%o is a conflict: %s", (failure, expected) => {
    expect(isConversationSendConflict(failure)).toBe(expected);
  });

  it("explains local storage failures and leaves others to the caller", () => {
    expect(outboxErrorText(new Error(OUTBOX_FULL), "de-DE")).toBe("Die Offline-Warteschlange ist voll. Dein Entwurf bleibt erhalten.");
    expect(outboxErrorText(new Error(STORAGE_UNAVAILABLE), "en")).toBe("The message could not be saved locally. Your draft has been kept.");
    expect(outboxErrorText(new Error(OUTBOX_FULL), "es-ES")).toBe("La cola sin conexión está llena. Tu borrador se ha conservado.");
    expect(outboxErrorText(new Error(STORAGE_UNAVAILABLE), "fr")).toBe("Nachricht konnte nicht lokal gespeichert werden. Dein Entwurf bleibt erhalten.");
    expect(outboxErrorText(new Error("HTTP 500"), "de")).toBeNull();
  });
});

// Every connection the outbox opens, to see whether it was closed again.
function watchConnections() {
  const factory = indexedDB;
  const opened: { _closed: boolean }[] = [];
  vi.spyOn(factory, "open").mockImplementation(function (this: IDBFactory, ...args: Parameters<IDBFactory["open"]>) {
    const request = IDBFactory.prototype.open.apply(factory, args);
    request.addEventListener("success", () => opened.push(request.result as unknown as { _closed: boolean }));
    return request;
  });
  return { allClosed: () => opened.length > 0 && opened.every((db) => db._closed) };
}

describe("the conversation outbox flusher", () => {
  it("runs once per scope even when its effect restarts during a send, and closes the database after a send that ends late", async () => {
    const connections = watchConnections();
    const outbox = open();
    await outbox.stage("c1", body("eins"), "r1");
    const post = deferred<unknown>();
    const request = vi.fn(() => post.promise);
    const hook = renderHook(({ maySend }) => useConversationOutboxFlusher(outbox, PATH, request, maySend), { initialProps: { maySend: true } });
    await vi.waitFor(() => expect(request).toHaveBeenCalledTimes(1));

    // A failed bootstrap poll flips sending off and on again; a wake asks for a run at once.
    hook.rerender({ maySend: false });
    hook.rerender({ maySend: true });
    window.dispatchEvent(new CustomEvent(OUTBOX_WAKE_EVENT, { detail: outbox.scope }));
    await new Promise((resolve) => setTimeout(resolve, 30));
    expect(request).toHaveBeenCalledTimes(1);

    hook.unmount();
    post.resolve({ messageId: "m1" });
    await vi.waitFor(() => expect(connections.allClosed()).toBe(true));
    expect(await outbox.refresh()).toEqual([]);
    outbox.close();
  });
});

describe("the conversation outbox flusher's triggers", () => {
  it("sends a command staged later at once on its scope's wake, and a failed one again at a later poll", async () => {
    const outbox = open();
    let fail = true;
    const request = vi.fn(async () => {
      if (fail) throw new Error("[workspace-http-status:503] Später.");
      return { messageId: "m1" };
    });
    const sent: unknown[] = [];
    const onSent = (event: Event) => sent.push((event as CustomEvent).detail);
    window.addEventListener(OUTBOX_SENT_EVENT, onSent);
    const hook = renderHook(() => useConversationOutboxFlusher(outbox, PATH, request, true));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(request).not.toHaveBeenCalled();

    await outbox.stage("c1", body("eins"), "r1");
    await vi.waitFor(() => expect(request).toHaveBeenCalledTimes(1));
    expect((await outbox.refresh())[0]).toMatchObject({ status: "queued", attempts: 1 });

    // The back-off of the failure has passed: the next poll delivers it.
    fail = false;
    const [command] = await outbox.refresh();
    vi.spyOn(Date, "now").mockReturnValue(command.nextAttemptAt + 1);
    await vi.waitFor(() => expect(sent).toHaveLength(1), { timeout: 6_000 });
    expect(sent[0]).toMatchObject({ scope: outbox.scope, conversationId: "c1", message: { messageId: "m1" } });
    hook.unmount();
    window.removeEventListener(OUTBOX_SENT_EVENT, onSent);
  });
});

// A database whose write fails the way IndexedDB reports it: an error event on the request
// that bubbles to the transaction, which aborts unless the error is prevented.
function failingWrites() {
  const transaction = new EventTarget() as EventTarget & Record<string, unknown>;
  const finish = (error: boolean) => {
    const event = new Event("error", { cancelable: true });
    if (error) (transaction.onerror as ((event: Event) => void) | undefined)?.(event);
    if (error && !event.defaultPrevented) (transaction.onabort as (() => void) | undefined)?.();
    else (transaction.oncomplete as (() => void) | undefined)?.();
  };
  const index = {
    getAll: () => {
      const read: Record<string, unknown> = { result: [] };
      queueMicrotask(() => (read.onsuccess as () => void)());
      return read;
    },
  };
  transaction.objectStore = () => ({
    index: () => index,
    put: () => queueMicrotask(() => finish(true)),
    delete: () => queueMicrotask(() => finish(true)),
  });
  transaction.abort = () => (transaction.onabort as () => void)();
  const db = { transaction: () => transaction, close: () => {} };
  return {
    open: () => {
      const request: Record<string, unknown> = { result: db };
      queueMicrotask(() => (request.onsuccess as () => void)());
      return request;
    },
  };
}

describe("conversation outbox storage errors", () => {
  it("fails a change whose write fails instead of reporting it as stored", async () => {
    vi.stubGlobal("indexedDB", failingWrites());
    const outbox = open();
    await expect(outbox.stage("c1", body("eins"), "r1")).rejects.toThrow(STORAGE_UNAVAILABLE);
  });
});
