import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandHandler } from "../../shared/testing/fakeNativeBridge";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import {
  AUTOMATION_NAVIGATION_EVENT,
  DEEP_LINK_CURRENT_COMMAND,
  DEEP_LINK_NEW_URL_EVENT,
  useAutomationNavigation,
  useOsDeepLinks,
} from "./deepLinkSources";

// The fake bridge with events that the test emits.
function shellWithEvents(handlers: Record<string, CommandHandler>) {
  const fake = installFakeBridge(handlers);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const bridge = window.__TAVELO__!;
  window.__TAVELO__ = {
    invoke: bridge.invoke,
    listen: <T,>(event: string, handler: (payload: T) => void) => {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = handler as (payload: unknown) => void;
      set.add(entry);
      return () => set.delete(entry);
    },
  };
  const emit = (event: string, payload: unknown) => {
    act(() => {
      for (const handler of listeners.get(event) ?? []) handler(payload);
    });
  };
  const listening = (event: string) => listeners.get(event)?.size ?? 0;
  return { fake, emit, listening };
}

const flush = () => act(async () => {});
const summary = (request: NavigationRequest) =>
  request.workspaceId ? `${request.workspaceId}/${request.workspaceArea}` : `${request.section}:${request.conversationId ?? ""}`;

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("links from the operating system", () => {
  it("applies the current links in order, then each new one, dropping those that parse to nothing", async () => {
    const shell = shellWithEvents({
      [DEEP_LINK_CURRENT_COMMAND]: () => ["tavelo://chats/c-1", "tavelo://workspace/x", "tavelo://workspace/ws_1/admin"],
    });
    const navigate = vi.fn<(request: NavigationRequest) => void>();
    renderHook(() => useOsDeepLinks(true, navigate));
    await flush();
    expect(navigate.mock.calls.map(([request]) => summary(request))).toEqual(["chats:c-1", "ws_1/admin"]);

    shell.emit(DEEP_LINK_NEW_URL_EVENT, ["tavelo://chats/c-2", 42]);
    expect(navigate.mock.calls.map(([request]) => summary(request)).at(-1)).toBe("chats:c-2");
    expect(navigate).toHaveBeenCalledTimes(3);
  });

  it("does not listen while signed out and reads the current links again at each sign-in", async () => {
    const shell = shellWithEvents({ [DEEP_LINK_CURRENT_COMMAND]: () => ["tavelo://chats/c-1"] });
    const navigate = vi.fn();
    const { rerender } = renderHook(({ active }) => useOsDeepLinks(active, navigate), { initialProps: { active: false } });
    await flush();
    expect(shell.fake.callsOf(DEEP_LINK_CURRENT_COMMAND)).toHaveLength(0);
    expect(shell.listening(DEEP_LINK_NEW_URL_EVENT)).toBe(0);

    rerender({ active: true });
    await flush();
    rerender({ active: false });
    shell.emit(DEEP_LINK_NEW_URL_EVENT, ["tavelo://chats/c-3"]);
    rerender({ active: true });
    await flush();
    expect(shell.fake.callsOf(DEEP_LINK_CURRENT_COMMAND)).toHaveLength(2);
    expect(navigate.mock.calls.map(([request]) => summary(request))).toEqual(["chats:c-1", "chats:c-1"]);
  });

  it("keeps one subscription when the root hands a new navigate function", async () => {
    const shell = shellWithEvents({ [DEEP_LINK_CURRENT_COMMAND]: () => null });
    const first = vi.fn();
    const second = vi.fn();
    const { rerender } = renderHook(({ navigate }) => useOsDeepLinks(true, navigate), {
      initialProps: { navigate: first },
    });
    await flush();
    rerender({ navigate: second });
    await flush();
    shell.emit(DEEP_LINK_NEW_URL_EVENT, ["tavelo://chats"]);
    expect(shell.fake.callsOf(DEEP_LINK_CURRENT_COMMAND)).toHaveLength(1);
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledTimes(1);
  });

  it("ignores a failing facility and drops current links that answer after sign-out", async () => {
    let answer: (links: unknown) => void = () => {};
    const shell = shellWithEvents({
      [DEEP_LINK_CURRENT_COMMAND]: () => new Promise((resolve) => (answer = resolve)),
    });
    const navigate = vi.fn();
    const { unmount } = renderHook(() => useOsDeepLinks(true, navigate));
    unmount();
    answer(["tavelo://chats/c-1"]);
    await flush();
    expect(navigate).not.toHaveBeenCalled();
    expect(shell.listening(DEEP_LINK_NEW_URL_EVENT)).toBe(0);

    shellWithEvents({
      [DEEP_LINK_CURRENT_COMMAND]: () => {
        throw "plugin deep-link does not offer get_current on this desktop";
      },
    });
    renderHook(() => useOsDeepLinks(true, navigate));
    await flush();
    expect(navigate).not.toHaveBeenCalled();
  });
});

describe("automation navigation", () => {
  it("applies workspace links only and stops listening when it ends", async () => {
    const shell = shellWithEvents({});
    const navigate = vi.fn<(request: NavigationRequest) => void>();
    const { rerender } = renderHook(({ active }) => useAutomationNavigation(active, navigate), {
      initialProps: { active: true },
    });
    shell.emit(AUTOMATION_NAVIGATION_EVENT, { deepLink: "tavelo://workspace/ws_1/files/f-1" });
    shell.emit(AUTOMATION_NAVIGATION_EVENT, { deepLink: "tavelo://chats/c-1" });
    shell.emit(AUTOMATION_NAVIGATION_EVENT, { deepLink: "tavelo://workspace/ws_1/files/../x" });
    shell.emit(AUTOMATION_NAVIGATION_EVENT, "tavelo://workspace/ws_1");
    expect(navigate.mock.calls.map(([request]) => summary(request))).toEqual(["ws_1/file"]);
    expect(navigate.mock.calls[0][0].workspaceEntityId).toBe("f-1");

    rerender({ active: false });
    expect(shell.listening(AUTOMATION_NAVIGATION_EVENT)).toBe(0);
  });
});
