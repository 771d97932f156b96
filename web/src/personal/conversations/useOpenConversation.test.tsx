import { act, cleanup, configure, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { useOpenConversation } from "./useOpenConversation";

// Whole-view renders are slow on a busy machine; a late answer is not a fault here.
configure({ asyncUtilTimeout: 10_000 });
vi.setConfig({ testTimeout: 30_000 });

type Json = Record<string, unknown>;

// Oldest first; the service pages it newest first.
let stored: Json[];
let fake: FakeNativeBridge;
let sequence = 0;

function incoming(id: string): Json {
  sequence += 1;
  return { messageId: id, conversationId: "c1", messageText: id, sendTimestampUtc: new Date(1_700_000_000_000 + sequence * 1000).toISOString() };
}

function answer(args: CommandArgs): unknown {
  const { method, path } = args.request as { method: string; path: string };
  if (method !== "GET") return {};
  const url = new URL(path, "https://api.test");
  const page = Number(url.searchParams.get("page"));
  const size = Number(url.searchParams.get("pageSize"));
  const newestFirst = [...stored].reverse();
  const items = newestFirst.slice((page - 1) * size, page * size).reverse();
  const hasMore = newestFirst.length > page * size;
  return { messages: { items, page, pageSize: size, hasMore, nextPage: hasMore ? page + 1 : 0 } };
}

function visibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
}

const readMarks = () =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => (args.request as { method: string; path: string }).path)
    .filter((path) => path.endsWith("/read"))
    .map((path) => path.split("/").at(-2));

const pagesRead = () =>
  fake
    .callsOf("tavelo_api_request")
    .map((args) => (args.request as { path: string }).path)
    .filter((path) => path.includes("page="))
    .map((path) => Number(new URL(path, "https://api.test").searchParams.get("page")));

function openConversation(wrapper?: ({ children }: { children: ReactNode }) => ReactNode) {
  const onMarkedRead = vi.fn();
  const setError = vi.fn();
  const api = new PersonalApiClient();
  const hook = renderHook(
    () => useOpenConversation({ api, userId: "u1", conversationId: "c1", displayName: "Zoë", setError, onMarkedRead }),
    { wrapper },
  );
  return { ...hook, onMarkedRead, setError };
}

const ids = (messages: { id: string }[]) => messages.map((message) => message.id);

beforeEach(() => {
  visibility("visible");
  stored = [];
  fake = installFakeBridge({ tavelo_api_request: answer });
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
});

describe("useOpenConversation", () => {
  it("words the new-message notice in the chosen language", async () => {
    const shown: string[] = [];
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "granted";
        constructor(_title: string, options: { body: string }) {
          shown.push(options.body);
        }
      },
    );
    localStorage.setItem(LOCALE_KEY, "en");
    try {
      stored = [incoming("m1")];
      const { result } = openConversation(LocaleProvider);
      await waitFor(() => expect(result.current.mediaReady).toBe(true));
      visibility("hidden");
      stored.push(incoming("m2"));
      await act(() => result.current.refresh());
      expect(shown).toEqual(["You received a new message."]);
    } finally {
      localStorage.removeItem(LOCALE_KEY);
    }
  });

  it("notifies of a new message only while hidden and once, and marks read only while visible", async () => {
    const shown: { title: string; body: string }[] = [];
    vi.stubGlobal(
      "Notification",
      class {
        static permission = "granted";
        constructor(title: string, options: { body: string }) {
          shown.push({ title, body: options.body });
        }
      },
    );
    stored = [incoming("m1")];
    const { result, onMarkedRead } = openConversation();
    await waitFor(() => expect(result.current.mediaReady).toBe(true));
    expect(readMarks()).toEqual(["m1"]);
    expect(onMarkedRead).toHaveBeenCalledWith("c1");

    // Already there when first seen: no notification. Now the window hides and one arrives.
    visibility("hidden");
    stored.push(incoming("m2"));
    await act(() => result.current.refresh());
    await act(() => result.current.refresh());
    expect(shown).toEqual([{ title: "Zoë", body: "Du hast eine neue Nachricht erhalten." }]);
    expect(readMarks()).toEqual(["m1"]);

    visibility("visible");
    await act(() => result.current.refresh());
    expect(readMarks()).toEqual(["m1", "m2"]);
    expect(shown).toHaveLength(1);
  });

  it("drops a message deleted on the server only on a reconciling refresh", async () => {
    stored = [incoming("m1"), incoming("m2"), incoming("m3")];
    const { result } = openConversation();
    await waitFor(() => expect(ids(result.current.messages)).toEqual(["m1", "m2", "m3"]));
    stored.splice(1, 1);
    await act(() => result.current.refresh());
    expect(ids(result.current.messages)).toEqual(["m1", "m2", "m3"]);
    await act(() => result.current.refresh(true));
    expect(ids(result.current.messages)).toEqual(["m1", "m3"]);
  });

  it("after more than a page of new messages, loading older ones continues with page 2", async () => {
    stored = Array.from({ length: 120 }, (_, i) => incoming(`old${i}`));
    const { result } = openConversation();
    await waitFor(() => expect(result.current.hasMoreMessages).toBe(true));
    await act(() => result.current.loadOlder());
    expect(pagesRead()).toEqual([1, 2]);

    stored.push(...Array.from({ length: 60 }, (_, i) => incoming(`new${i}`)));
    await act(() => result.current.refresh());
    await act(() => result.current.loadOlder());
    expect(pagesRead()).toEqual([1, 2, 1, 2]);
  });

  // Messages arriving while the conversation is open, in steps, each followed by a refresh of
  // the kind the realtime hints and polls start. Afterwards every message must be reachable
  // through "Ältere Nachrichten laden", each once.
  it.each([
    ["20 at a time, every refresh reconciling", 20, () => true],
    ["20 at a time, plain and reconciling refreshes taking turns", 20, (step: number) => step % 2 === 1],
    ["70 at a time, more than a page between two refreshes", 70, () => true],
  ])("200 messages arriving %s all stay reachable", async (_case, size, reconciling) => {
    stored = Array.from({ length: 3 }, (_, i) => incoming(`sample${i}`));
    const { result } = openConversation();
    await waitFor(() => expect(result.current.mediaReady).toBe(true));
    for (let step = 0, sent = 0; sent < 200; step += 1) {
      const count = Math.min(size, 200 - sent);
      stored.push(...Array.from({ length: count }, (_, i) => incoming(`burst${sent + i}`)));
      sent += count;
      await act(() => result.current.refresh(reconciling(step)));
    }
    // One page at a time, as the user clicks; never more pages than the conversation has.
    for (let clicks = 0; result.current.hasMoreMessages && clicks < 6; clicks += 1) {
      await act(() => result.current.loadOlder());
    }
    expect(result.current.hasMoreMessages).toBe(false);
    const shown = ids(result.current.messages);
    expect(shown).toEqual(stored.map((message) => message.messageId));
  });

  it("a reconciling refresh drops what the server deleted within its pages and keeps the older messages it holds", async () => {
    stored = Array.from({ length: 3 }, (_, i) => incoming(`sample${i}`));
    const { result } = openConversation();
    await waitFor(() => expect(result.current.mediaReady).toBe(true));
    stored.push(...Array.from({ length: 40 }, (_, i) => incoming(`a${i}`)));
    await act(() => result.current.refresh());
    stored.push(...Array.from({ length: 40 }, (_, i) => incoming(`b${i}`)));
    await act(() => result.current.refresh());
    stored = stored.filter((message) => message.messageId !== "b5");
    await act(() => result.current.refresh(true));
    expect(ids(result.current.messages)).toEqual(stored.map((message) => message.messageId));
  });

  it("polls page 1 every 4 s and reads every loaded page again on each 15th poll", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      stored = Array.from({ length: 120 }, (_, i) => incoming(`m${i}`));
      const { result } = openConversation();
      await waitFor(() => expect(result.current.hasMoreMessages).toBe(true));
      await act(() => result.current.loadOlder());
      expect(pagesRead()).toEqual([1, 2]);
      await act(() => vi.advanceTimersByTimeAsync(4_000 * 14));
      expect(pagesRead()).toEqual([1, 2, ...Array(14).fill(1)]);
      await act(() => vi.advanceTimersByTimeAsync(4_000));
      expect(pagesRead().slice(16)).toEqual([1, 2]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("reports a failed first page as a media error and the failure text", async () => {
    fake.handlers.tavelo_api_request = () => {
      throw "Tavelo API antwortete mit Status 503.";
    };
    const { result, setError } = openConversation();
    await waitFor(() => expect(result.current.mediaError).toBe("Nachrichten konnten nicht geladen werden. Bitte erneut versuchen."));
    expect(setError).toHaveBeenCalledWith("Tavelo API antwortete mit Status 503.");
    expect(result.current.mediaReady).toBe(false);
  });

  it("loads older pages for media until twelve more items were found, at most five pages", async () => {
    // Page 1 holds no media; every older message carries one item, so page 2 alone reaches the target.
    stored = [
      ...Array.from({ length: 100 }, (_, i) => ({ ...incoming(`p${i}`), freeMedia: [{ mediaId: `x${i}`, type: "image" }] })),
      ...Array.from({ length: 50 }, (_, i) => incoming(`t${i}`)),
    ];
    const { result } = openConversation();
    await waitFor(() => expect(result.current.hasMoreMessages).toBe(true));
    await act(() => result.current.loadOlder(true));
    expect(pagesRead()).toEqual([1, 2]);
    expect(result.current.loadingOlder).toBe(false);
  });
});
