import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";

import type { RealtimeOptions } from "../../shared/realtime/connectRealtime";
import { isWorkspaceSession, useWorkspaceRealtime } from "./useWorkspaceRealtime";
import { subscribeWorkspaceReconnects } from "./workspaceEvents";

// What the connection saw, in order: starts, session calls and stops.
const trail = vi.hoisted(() => ({ log: [] as string[], options: [] as unknown[] }));
vi.mock("../../shared/realtime/connectRealtime", () => ({
  connectRealtime: (options: RealtimeOptions<{ eventId: string }>) => {
    trail.options.push(options);
    trail.log.push("start");
    void options.loadSession();
    return () => trail.log.push("stop");
  },
}));

beforeEach(() => {
  trail.log = [];
  trail.options = [];
});
afterEach(cleanup);

const request = async <T,>(method: string, path: string): Promise<T> => {
  trail.log.push(`${method} ${path}`);
  return {} as T;
};

it("a workspace switch stops the old connection before the new session call; personal mode runs none", () => {
  const hook = renderHook(({ id, native }) => useWorkspaceRealtime(id, native, request), {
    initialProps: { id: "ws-a", native: true },
  });
  hook.rerender({ id: "ws-b", native: true });
  hook.rerender({ id: "", native: true });
  hook.rerender({ id: "ws-c", native: false });
  expect(trail.log).toEqual([
    "start",
    "POST /api/workspaces/v1/ws-a/realtime-session",
    "stop",
    "start",
    "POST /api/workspaces/v1/ws-b/realtime-session",
    "stop",
  ]);
});

it.each([
  ["tvr-local-" + "a".repeat(32), true],
  ["tvr-local-" + "a".repeat(31), false],
  ["tvr-local-" + "A".repeat(32), false],
  ["tvp-local-" + "a".repeat(32), false],
  ["tvr-" + "a".repeat(32), false],
])("the session user name %s is accepted: %s", (username, accepted) => {
  const session = { domain: "d", service: "s", resource: "r", username, password: "p", expiresAtUtc: "" };
  expect(isWorkspaceSession(session)).toBe(accepted);
});

it("after a reconnect tells the screens of its own workspace to read again", () => {
  renderHook(() => useWorkspaceRealtime("ws-a", true, request));
  const seen: string[] = [];
  const offA = subscribeWorkspaceReconnects("ws-a", () => seen.push("ws-a"));
  const offB = subscribeWorkspaceReconnects("ws-b", () => seen.push("ws-b"));
  (trail.options[0] as RealtimeOptions<{ eventId: string }>).reconcile?.();
  expect(seen).toEqual(["ws-a"]);
  offA();
  offB();
});
