import { act, cleanup, render, renderHook } from "@testing-library/react";
import { memo } from "react";
import { afterEach, expect, it, vi } from "vitest";

import type { CommandArgs } from "../../shared/bridge";
import { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { useConversationList } from "./useConversationList";
import type { ConversationList } from "./useConversationList";

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
});

// Lets the fake service's answers and React's updates through without moving the clock.
const flushNow = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};
const flush = () => act(flushNow);

function visibility(state: "visible" | "hidden") {
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => state });
}

it("reads every loaded page again every 10 s while the window is visible, and none while hidden", async () => {
  vi.useFakeTimers();
  visibility("visible");
  const fake = installFakeBridge({
    tavelo_api_request: (args: CommandArgs) => {
      const page = Number(new URL((args.request as { path: string }).path, "https://api.test").searchParams.get("page"));
      return { items: [{ conversationId: `c${page}` }], page, pageSize: 30, hasMore: page < 3, nextPage: page + 1 };
    },
  });
  const pagesRead = () =>
    fake
      .callsOf("tavelo_api_request")
      .map((args) => Number(new URL((args.request as { path: string }).path, "https://api.test").searchParams.get("page")));
  const api = new PersonalApiClient();
  const setError = vi.fn();
  const { result } = renderHook(() => useConversationList(api, "u1", setError));
  await flush();
  expect(result.current.conversations).toHaveLength(1);
  await act(async () => {
    void result.current.loadMore();
    await flushNow();
  });
  expect(pagesRead()).toEqual([1, 2]);

  vi.advanceTimersByTime(10_000);
  await flush();
  expect(pagesRead()).toEqual([1, 2, 1, 2]);
  expect(result.current.conversations.map((c) => c.id)).toEqual(["c1", "c2"]);

  visibility("hidden");
  try {
    vi.advanceTimersByTime(30_000);
    await flush();
    expect(pagesRead()).toHaveLength(4);
  } finally {
    visibility("visible");
  }
});

it("an unchanged reload keeps the listed conversations and renders nothing; a changed one replaces only its record", async () => {
  vi.useFakeTimers();
  visibility("visible");
  let title = "Anna";
  installFakeBridge({
    tavelo_api_request: () => ({
      items: [
        { conversationId: "c1", counterpartDisplayName: "Ben" },
        { conversationId: "c2", counterpartDisplayName: title },
      ],
      page: 1,
      pageSize: 30,
      hasMore: false,
    }),
  });
  const api = new PersonalApiClient();
  const setError = vi.fn();
  // The rail as a memoised view of the list: it renders only when the list is a new one.
  let railRenders = 0;
  const Rail = memo(function Rail({ conversations }: { conversations: ConversationSummary[] }) {
    railRenders += 1;
    return <ul>{conversations.length}</ul>;
  });
  const result = { current: null as unknown as ConversationList };
  function Screen() {
    result.current = useConversationList(api, "u1", setError);
    return <Rail conversations={result.current.conversations} />;
  }
  render(<Screen />);
  await flush();
  const shown = result.current.conversations;
  expect(shown.map((c) => c.id)).toEqual(["c1", "c2"]);
  const railRendersBefore = railRenders;
  vi.advanceTimersByTime(10_000);
  await flush();
  expect(result.current.conversations).toBe(shown);
  expect(railRenders).toBe(railRendersBefore);

  title = "Anna B.";
  vi.advanceTimersByTime(10_000);
  await flush();
  const changed = result.current.conversations;
  expect(changed).not.toBe(shown);
  expect(changed[0]).toBe(shown[0]);
  expect(changed[1]).not.toBe(shown[1]);
});

it.each([
  ["the reload answers first", ["reload", "more"]],
  ["the page loaded more answers first", ["more", "reload"]],
])("loading more and a reload begun meanwhile both apply when %s", async (_case, order) => {
  const pending: { page: number; answer: ReturnType<typeof deferred<unknown>> }[] = [];
  const answerFor = (page: number) => ({ items: [{ conversationId: `c${page}` }], page, pageSize: 30, hasMore: page < 3, nextPage: page + 1 });
  let hold = false;
  installFakeBridge({
    tavelo_api_request: (args: CommandArgs) => {
      const page = Number(new URL((args.request as { path: string }).path, "https://api.test").searchParams.get("page"));
      if (!hold) return answerFor(page);
      const answer = deferred<unknown>();
      pending.push({ page, answer });
      return answer.promise;
    },
  });
  const api = new PersonalApiClient();
  const setError = vi.fn();
  const { result } = renderHook(() => useConversationList(api, "u1", setError));
  await flush();
  expect(result.current.conversations.map((c) => c.id)).toEqual(["c1"]);

  hold = true;
  await act(async () => {
    void result.current.loadMore();
    await flushNow();
  });
  await act(async () => {
    void result.current.reload();
    await flushNow();
  });
  expect(pending.map((call) => call.page)).toEqual([2, 1]);
  const [more, reload] = pending;
  for (const step of order) {
    const call = step === "more" ? more : reload;
    await act(async () => {
      call.answer.resolve(answerFor(call.page));
      await flushNow();
    });
  }
  expect(result.current.conversations.map((c) => c.id)).toEqual(["c1", "c2"]);
  expect(result.current.hasMore).toBe(true);

  // The next reload reads both pages.
  hold = false;
  await act(async () => {
    await result.current.reload();
  });
  expect(result.current.conversations.map((c) => c.id)).toEqual(["c1", "c2"]);
});

// The first read of a filter held back, then released as a failure after the user's next step
// or a newer read of the same list.
it.each([
  {
    name: "a periodic read that overtook it fails too: its failure shows, the overtaken one's does not",
    step: async () => {
      vi.advanceTimersByTime(10_000);
      await flush();
    },
    filterAfter: "all",
    shown: ["Dienst antwortet nicht (zweiter Versuch)."],
  },
  {
    name: "the user chose another filter, whose read succeeds: nothing shows",
    step: async (list: () => ConversationList) => {
      act(() => list().setFilter("unread"));
      await flush();
    },
    filterAfter: "unread",
    shown: [],
  },
])("a first read failing late: $name", async ({ step, filterAfter, shown }) => {
  vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  visibility("visible");
  const first = deferred<unknown>();
  let reads = 0;
  installFakeBridge({
    tavelo_api_request: (args: CommandArgs) => {
      const url = new URL((args.request as { path: string }).path, "https://api.test");
      reads += 1;
      if (reads === 1) return first.promise;
      if (url.searchParams.get("filter") === "unread") return { items: [{ conversationId: "u" }], page: 1, pageSize: 30, hasMore: false };
      throw "Dienst antwortet nicht (zweiter Versuch).";
    },
  });
  const api = new PersonalApiClient();
  const setError = vi.fn();
  const { result } = renderHook(() => useConversationList(api, "u1", setError));
  await flush();
  await step(() => result.current);
  first.reject("Dienst antwortet nicht (erster Versuch).");
  await flush();
  expect(result.current.filter).toBe(filterAfter);
  expect(setError.mock.calls.map(([text]) => text).filter((text) => typeof text === "string" && text !== "")).toEqual(shown);
  expect(result.current.loading).toBe(false);
});

it("a list the native side refused as too large or unreadable is not asked for again before the next 10 s reload", async () => {
  vi.useFakeTimers();
  visibility("visible");
  let answer: () => unknown = () => ({ items: [{ conversationId: "c1" }], page: 1, pageSize: 30, hasMore: false });
  const fake = installFakeBridge({ tavelo_api_request: () => answer() });
  const reads = () => fake.callsOf("tavelo_api_request").length;
  const setError = vi.fn();
  const api = new PersonalApiClient();
  const { result } = renderHook(() => useConversationList(api, "u1", setError));
  await flush();
  const reload = async () => {
    await act(async () => {
      await result.current.reload();
      await flushNow();
    });
  };

  for (const refusal of [
    "error reading response: the body is larger than 32 MiB, more than any answer of the service",
    "error reading response: unreadable answer: it nests deeper than 128 levels",
  ]) {
    answer = () => {
      throw refusal;
    };
    const before = reads();
    vi.advanceTimersByTime(10_000);
    await flush();
    expect(reads()).toBe(before + 1);
    // A realtime signal, an action or the button right after it reads nothing, nor 9.9 s later.
    await reload();
    vi.advanceTimersByTime(9_900);
    await reload();
    expect(reads()).toBe(before + 1);
    // The periodic reload goes on; what the rail showed stays.
    vi.advanceTimersByTime(100);
    await flush();
    expect(reads()).toBe(before + 2);
    expect(result.current.conversations.map((c) => c.id)).toEqual(["c1"]);
  }

  // A failure of the connection holds nothing back, nor does a list read again.
  answer = () => {
    throw "error sending request: Could not resolve host: api.tavelo.app";
  };
  vi.advanceTimersByTime(10_000);
  await flush();
  const failed = reads();
  await reload();
  expect(reads()).toBe(failed + 1);
  answer = () => ({ items: [{ conversationId: "c2" }], page: 1, pageSize: 30, hasMore: false });
  await reload();
  await reload();
  expect(reads()).toBe(failed + 3);
  expect(result.current.conversations.map((c) => c.id)).toEqual(["c2"]);
  expect(setError).not.toHaveBeenCalled();
});
