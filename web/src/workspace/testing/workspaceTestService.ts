// A fake workspace side of the shell for the store's tests: identity and lease requests are
// routed by "METHOD path"; a route that throws a text fails the call with it.
import { installFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandArgs } from "../../shared/bridge";
import type { CommandHandler, FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import type { WorkspaceChannel, WorkspaceSummary } from "../workspaceRecords";

type Route = (body: unknown, workspaceId?: string) => unknown;

function routed(routes: Record<string, Route>): CommandHandler {
  return (args: CommandArgs) => {
    const request = args.request as { method: string; path: string; body?: unknown };
    const route = routes[`${request.method} ${request.path}`];
    if (!route) throw `[workspace-http-status:404] Keine Route für ${request.method} ${request.path}.`;
    return route(request.body, args.workspaceId as string | undefined);
  };
}

export const summary = (workspaceId: string): WorkspaceSummary => ({
  workspaceId,
  name: `Team ${workspaceId}`,
  slug: workspaceId,
  role: "member",
  createdAtUtc: "2024-01-01T00:00:00Z",
  updatedAtUtc: "2024-01-01T00:00:00Z",
});

export const channel = (workspaceId: string, channelId: string): WorkspaceChannel => ({
  channelId,
  workspaceId,
  teamId: null,
  name: channelId,
  description: "",
  visibility: "public",
  kind: "channel",
  createdByMembershipId: "m1",
  updatedAtUtc: "2024-01-01T00:00:00Z",
  postingPolicy: null,
});

// Routes for the list and, per workspace, bootstrap, teams and channels.
export function workspaceRoutes(workspaces: WorkspaceSummary[]): Record<string, Route> {
  const routes: Record<string, Route> = {
    "GET /api/workspaces/v1?limit=100": () => ({ items: workspaces, nextCursor: null, capabilityEnabled: true, canCreate: true }),
  };
  for (const workspace of workspaces) {
    const base = `/api/workspaces/v1/${workspace.workspaceId}`;
    routes[`GET ${base}/bootstrap`] = () => ({ workspace, members: [], capabilities: [] });
    routes[`GET ${base}/teams?limit=100`] = () => ({ items: [] });
    routes[`GET ${base}/channels?limit=100`] = () => ({ items: [channel(workspace.workspaceId, "general")] });
  }
  return routes;
}

export function installWorkspaceShell(
  identity: Record<string, Route>,
  lease: Record<string, Route> = identity,
  extra: Record<string, CommandHandler> = {},
): FakeNativeBridge {
  return installFakeBridge({
    tavelo_workspace_identity_request: routed(identity),
    tavelo_workspace_request: routed(lease),
    tavelo_workspace_select: () => ({ expiresAtUtc: "2099-01-01T00:00:00Z", access: {} }),
    tavelo_workspace_clear: () => null,
    ...extra,
  });
}

// The order of selects and clears as the native side saw them.
export const selectionLog = (fake: FakeNativeBridge) =>
  fake.calls
    .filter((call) => call.command === "tavelo_workspace_select" || call.command === "tavelo_workspace_clear")
    .map((call) => (call.command === "tavelo_workspace_clear" ? "clear" : `select ${String(call.args.workspaceId)}`));
