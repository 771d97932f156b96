import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import { useChannelTyping } from "./useChannelTyping";
import { dispatchWorkspaceEvent } from "./workspaceEvents";

const path = "/api/workspaces/v1/ws-a/activity/channels/general/typing";
let calls: { method: string; path: string; body?: unknown }[];
async function request<T>(method: string, callPath: string, body?: unknown): Promise<T> {
  calls.push({ method, path: callPath, body });
  return { items: [{ membershipId: "m-2", userId: "u-2" }] } as T;
}
const puts = () => calls.filter((call) => call.method === "PUT").map((call) => call.body);
const reads = () => calls.filter((call) => call.method === "GET" && call.path === path).length;

beforeEach(() => {
  calls = [];
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("reports typing 450 ms after the last draft change, a newer change cancelling the pending report", async () => {
  const hook = renderHook(({ draft }) => useChannelTyping("ws-a", "general", draft, request), { initialProps: { draft: "" } });
  await act(() => vi.advanceTimersByTimeAsync(450));
  expect(puts()).toEqual([{ isTyping: false }]);
  hook.rerender({ draft: "H" });
  await act(() => vi.advanceTimersByTimeAsync(300));
  hook.rerender({ draft: "Ha" });
  await act(() => vi.advanceTimersByTimeAsync(449));
  expect(puts()).toEqual([{ isTyping: false }]);
  await act(() => vi.advanceTimersByTimeAsync(1));
  expect(puts()).toEqual([{ isTyping: false }, { isTyping: true }]);
  hook.rerender({ draft: "   " });
  await act(() => vi.advanceTimersByTimeAsync(450));
  expect(puts().at(-1)).toEqual({ isTyping: false });
  expect(hook.result.current).toEqual([{ membershipId: "m-2", userId: "u-2" }]);
});

it("reads the typing list at once, every 3 s and on its channel's typing events, and empties it when closed", async () => {
  const hook = renderHook(({ channel }) => useChannelTyping("ws-a", channel, "", request), {
    initialProps: { channel: "general" as string | null },
  });
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(reads()).toBe(1);
  await act(() => vi.advanceTimersByTimeAsync(3000));
  expect(reads()).toBe(2);
  const event = { contract: "tavelo-realtime/v1", eventId: "ev-1", workspaceId: "ws-a", occurredAtUtc: "2024-05-01T08:00:00Z" } as const;
  act(() => dispatchWorkspaceEvent({ ...event, type: "typing.changed", channelId: "design" }));
  act(() => dispatchWorkspaceEvent({ ...event, type: "typing.changed", channelId: "general" }));
  expect(reads()).toBe(3);
  hook.rerender({ channel: null });
  expect(hook.result.current).toEqual([]);
});

it("an unchanged typing list keeps its value across reads, so the screens it reaches do not render again", async () => {
  const hook = renderHook(() => useChannelTyping("ws-a", "general", "", request));
  await act(() => vi.advanceTimersByTimeAsync(0));
  const first = hook.result.current;
  expect(first).toEqual([{ membershipId: "m-2", userId: "u-2" }]);
  await act(() => vi.advanceTimersByTimeAsync(6000));
  expect(reads()).toBe(3);
  expect(hook.result.current).toBe(first);
});
