// A fake `workspaceRequest` for screen tests: answers by "METHOD path" from a table; a route
// that throws a text fails the call with it, a missing route fails with a 404 text.
import { vi } from "vitest";

import type { WorkspaceRequestFn } from "../files/filesApi";

export type FakeRoute = (body: unknown, path: string) => unknown;

export function fakeWorkspaceRequest(routes: Record<string, FakeRoute>) {
  const calls: { method: string; path: string; body: unknown }[] = [];
  const request = vi.fn(async (method: string, path: string, body?: unknown) => {
    calls.push({ method, path, body });
    const route = routes[`${method} ${path}`];
    if (!route) throw new Error(`[workspace-http-status:404] Keine Route für ${method} ${path}.`);
    try {
      return await route(body, path);
    } catch (failure) {
      throw failure instanceof Error ? failure : new Error(String(failure));
    }
  });
  return { request: request as unknown as WorkspaceRequestFn, mock: request, calls, routes, callsTo: (method: string, path: string) => calls.filter((c) => c.method === method && c.path === path) };
}
