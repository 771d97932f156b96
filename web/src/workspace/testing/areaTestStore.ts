// A stand-in for the workspace store in the area screens' tests: the active workspace, its
// bootstrap and a scoped request answered by "METHOD path" routes. A route that throws a text
// fails the call with it, as the native side does.
import type { WorkspaceBootstrap, WorkspaceChannel, WorkspaceMembership, WorkspaceStoreValue, WorkspaceSummary } from "../workspaceStore";

export type AreaRoute = (body: unknown, path: string) => unknown;

export interface AreaRequest {
  method: string;
  path: string;
  body?: unknown;
}

// A public channel of workspace "ws1" without a posting policy.
export const channelRecord = (channelId: string, patch: Partial<WorkspaceChannel> = {}): WorkspaceChannel => ({
  channelId,
  workspaceId: "ws1",
  teamId: null,
  name: channelId,
  description: "",
  visibility: "public",
  kind: "channel",
  createdByMembershipId: "creator",
  updatedAtUtc: "2025-01-01T00:00:00Z",
  postingPolicy: null,
  ...patch,
});

export const member = (membershipId: string, role: string, displayName = membershipId, over: Partial<WorkspaceMembership> = {}): WorkspaceMembership => ({
  membershipId,
  workspaceId: "ws-1",
  userId: `user-${membershipId}`,
  displayName,
  role,
  status: "active",
  authorizationVersion: 1,
  ...over,
});

export function areaStore(options: {
  workspaceId?: string;
  role?: string;
  current: WorkspaceMembership;
  members?: WorkspaceMembership[];
  capabilities?: string[];
  routes: Record<string, AreaRoute>;
  // Routes matched by the path before its query, for paged reads.
  prefixRoutes?: Record<string, AreaRoute>;
}) {
  const workspaceId = options.workspaceId ?? "ws-1";
  const requests: AreaRequest[] = [];
  const workspace: WorkspaceSummary = {
    workspaceId,
    name: `Team ${workspaceId}`,
    slug: workspaceId,
    role: options.role ?? options.current.role,
    createdAtUtc: "2024-01-01T00:00:00Z",
    updatedAtUtc: "2024-01-01T00:00:00Z",
  };
  const bootstrap: WorkspaceBootstrap = {
    workspace,
    currentMembership: options.current,
    members: options.members ?? [options.current],
    capabilities: options.capabilities ?? [],
    serverTimeUtc: "2024-01-01T00:00:00Z",
  };
  const workspaceRequest = async <T,>(method: string, path: string, body?: unknown): Promise<T> => {
    requests.push(body === undefined ? { method, path } : { method, path, body });
    const route = options.routes[`${method} ${path}`] ?? options.prefixRoutes?.[`${method} ${path.split("?")[0]}`];
    if (!route) throw `[workspace-http-status:404] Keine Route für ${method} ${path}.`;
    return (await route(body, path)) as T;
  };
  const value = {
    activeWorkspace: workspace,
    bootstrap,
    teams: [],
    channels: [],
    workspaceRequest,
    reloadActive: async () => {},
  } as unknown as WorkspaceStoreValue;
  return { value, requests, writes: () => requests.filter((request) => request.method !== "GET") };
}
