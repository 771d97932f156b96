import { renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { memoContentType, memoDurationSeconds, memoFileName, memoRecordingType } from "./voiceMemo";
import { outboxKey, readOutbox, usePersonalOutbox } from "./personalOutbox";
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
  it("keeps an unsent message that storage refused across the next mount of the chat view", () => {
    const refuse = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("refused", "QuotaExceededError");
    });
    try {
      const first = renderHook(() => usePersonalOutbox("u-refused"));
      const [, store] = first.result.current;
      store.update((current) => [...current, entry({ status: "failed", error: "offline" }) as PersonalOutboxEntry]);
      first.unmount();
      const again = renderHook(() => usePersonalOutbox("u-refused"));
      expect(again.result.current[0].map((e) => [e.clientMessageId, e.status, e.error])).toEqual([["c-1", "failed", "offline"]]);
      again.unmount();
    } finally {
      refuse.mockRestore();
    }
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
