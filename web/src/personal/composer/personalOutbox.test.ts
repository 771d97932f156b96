import { act, renderHook, waitFor } from "@testing-library/react";
import { IDBFactory } from "fake-indexeddb";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { closeDurableRecords } from "../../shared/durableStorage";
import { memoContentType, memoDurationSeconds, memoFileName, memoRecordingType } from "./voiceMemo";
import { outboxKey, PersonalOutboxStore, readOutbox, usePersonalOutbox } from "./personalOutbox";
import type { PersonalOutboxEntry } from "./personalOutbox";

const entry = (overrides: Record<string, unknown> = {}) => ({
  clientMessageId: "c-1",
  conversationId: "conv",
  body: "hi",
  createdAtUtc: "2026-12-16T08:00:00.000Z",
  status: "sending",
  imageIds: [],
  memoIds: [],
  libraryItemIds: [],
  media: [],
  ...overrides,
});

describe("the stored outbox", () => {
  it("reads every kept entry back as failed, keeping its id, time and stored error", () => {
    const read = readOutbox(JSON.stringify([entry(), entry({ clientMessageId: "c-2", status: "failed", error: "kaputt" })]));
    expect(read.map((e) => [e.clientMessageId, e.status, e.createdAtUtc, e.error])).toEqual([
      ["c-1", "failed", "2026-12-16T08:00:00.000Z", undefined],
      ["c-2", "failed", "2026-12-16T08:00:00.000Z", "kaputt"],
    ]);
  });

  it.each([
    ["no id", [entry({ clientMessageId: "" })], 0],
    ["no conversation", [entry({ conversationId: undefined })], 0],
    ["neither body nor media", [entry({ body: "" })], 0],
    ["media without body", [entry({ body: "", media: [{ id: "m" }] })], 1],
    ["an object instead of a list", { a: 1 }, 0],
    ["null", null, 0],
  ])("keeps only complete entries: %s", (_name, stored, count) => {
    expect(readOutbox(JSON.stringify(stored))).toHaveLength(count);
  });

  it("reads text that does not parse as an empty outbox, and keys by user", () => {
    expect(readOutbox("{")).toEqual([]);
    expect(readOutbox(null)).toEqual([]);
    expect(outboxKey("u1")).toBe("tavelo.desktop.outbox.v1:u1");
    expect(outboxKey("")).toBe("tavelo.desktop.outbox.v1:anonymous");
  });
});

describe("the outbox store", () => {
  beforeEach(() => {
    localStorage.clear();
    vi.stubGlobal("indexedDB", new IDBFactory());
  });
  afterEach(() => {
    closeDurableRecords();
    vi.unstubAllGlobals();
  });

  const kept = (store: PersonalOutboxStore) => store.snapshot().map((e) => [e.clientMessageId, e.status, e.error]);

  it("keeps an unsent message that storage refused across the next mount of the chat view", async () => {
    vi.stubGlobal("indexedDB", undefined);
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("refused", "QuotaExceededError");
    });
    try {
      const first = renderHook(() => usePersonalOutbox("u-refused"));
      const [, store] = first.result.current;
      await act(() => store.update((current) => [...current, entry({ status: "failed", error: "offline" }) as PersonalOutboxEntry]));
      first.unmount();
      const again = renderHook(() => usePersonalOutbox("u-refused"));
      await waitFor(() => expect(again.result.current[0].map((e) => [e.clientMessageId, e.status, e.error])).toEqual([["c-1", "failed", "offline"]]));
      again.unmount();
    } finally {
      refuse.mockRestore();
    }
  });

  // A killed engine keeps nothing of local storage's last seconds: a restart (a new store)
  // finds what was shown, as a failed message, from durable storage alone.
  it("a message is stored durably before it shows, and a restart finds it once", async () => {
    const store = new PersonalOutboxStore(outboxKey("u1"));
    const shown: string[][] = [];
    store.subscribe(() => shown.push(store.snapshot().map((e) => e.clientMessageId)));
    const stored = store.update((current) => [...current, entry() as PersonalOutboxEntry]);
    expect(store.snapshot()).toEqual([]);
    await stored;
    expect(shown.at(-1)).toEqual(["c-1"]);
    localStorage.clear();
    const restarted = new PersonalOutboxStore(outboxKey("u1"));
    await restarted.reload();
    expect(kept(restarted)).toEqual([["c-1", "failed", undefined]]);
  });

  it("takes in once what an earlier version kept in local storage, without duplicates", async () => {
    const key = outboxKey("u1");
    const first = new PersonalOutboxStore(key);
    await first.update(() => [entry({ clientMessageId: "both" }) as PersonalOutboxEntry]);
    localStorage.setItem(key, JSON.stringify([entry({ clientMessageId: "both" }), entry({ clientMessageId: "old", error: "500" })]));
    const store = new PersonalOutboxStore(key);
    await store.reload();
    expect(kept(store)).toEqual([
      ["both", "failed", undefined],
      ["old", "failed", "500"],
    ]);
    expect(localStorage.getItem(key)).toBeNull();
    await store.update((current) => current.filter((e) => e.clientMessageId !== "old"));
    const restarted = new PersonalOutboxStore(key);
    await restarted.reload();
    expect(kept(restarted)).toEqual([["both", "failed", undefined]]);
  });
});

describe("voice memos", () => {
  it.each([
    [0, 400, 1],
    [0, 499, 1],
    [0, 1_499, 1],
    [0, 1_500, 2],
    [0, 61_200, 61],
  ])("a memo from %i to %i ms counts %i seconds", (start, stop, seconds) => {
    expect(memoDurationSeconds(start, stop)).toBe(seconds);
  });

  it("takes the first supported recording type and names the file after it", () => {
    expect(memoRecordingType(() => true)).toBe("audio/webm;codecs=opus");
    expect(memoRecordingType((type) => type === "audio/mp4")).toBe("audio/mp4");
    expect(memoRecordingType(() => false)).toBe("");
    expect(memoFileName("audio/mp4", 7)).toBe("tavelo-memo-7.m4a");
    expect(memoFileName("audio/webm;codecs=opus", 7)).toBe("tavelo-memo-7.webm");
    expect(memoContentType("audio/webm;codecs=opus")).toBe("audio/webm");
    expect(memoContentType("")).toBe("audio/webm");
  });
});
