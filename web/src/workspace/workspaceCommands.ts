// The store's native calls: lease selection and the two Workspace API proxies, plus the paged
// workspace list read.
import { trackSync } from "../shared/apiRequest";
import { invokeCommand } from "../shared/bridge";
import { cutText } from "../shared/longText";
import type { WorkspaceInvitation, WorkspaceListPage, WorkspaceRequestInit, WorkspaceSummary } from "./workspaceRecords";

export const WORKSPACES_BASE = "/api/workspaces/v1";
export const PAGE_LIMIT = 100;
// The list read stops after the page that reaches this many workspaces.
export const MAX_LISTED_WORKSPACES = 2500;
// A service that keeps answering short pages must not keep the list read going forever.
export const MAX_LIST_PAGES = 100;

export const workspacePath = (workspaceId: string) => `${WORKSPACES_BASE}/${encodeURIComponent(workspaceId)}`;

function requestOf({ method, path, body }: WorkspaceRequestInit) {
  return body === undefined ? { method, path } : { method, path, body };
}

// With the user's identity token, for the routes that are not scoped to a workspace lease.
export function identityRequest<T>(request: WorkspaceRequestInit): Promise<T> {
  return invokeCommand<T>("tavelo_workspace_identity_request", { request: requestOf(request) });
}

// With the lease of the natively selected workspace.
export function leaseRequest<T>(workspaceId: string, request: WorkspaceRequestInit): Promise<T> {
  return invokeCommand<T>("tavelo_workspace_request", { workspaceId, request: requestOf(request) });
}

export function selectLease(workspaceId: string): Promise<unknown> {
  return invokeCommand("tavelo_workspace_select", { workspaceId });
}

export function clearLease(): Promise<unknown> {
  return invokeCommand("tavelo_workspace_clear");
}

export interface WorkspaceList {
  workspaces: WorkspaceSummary[];
  pendingInvitations: WorkspaceInvitation[];
  canCreateWorkspace: boolean;
}

export function itemsOf<T>(page: unknown): T[] {
  const items = (page as { items?: unknown } | null)?.items;
  return Array.isArray(items) ? (items as T[]) : [];
}

function cursorOf(page: WorkspaceListPage): string | null {
  return typeof page.nextCursor === "string" && page.nextCursor !== "" ? page.nextCursor : null;
}

// The switcher and every screen show a workspace's name on one line.
const named = (workspace: WorkspaceSummary): WorkspaceSummary =>
  typeof workspace.name === "string" ? { ...workspace, name: cutText(workspace.name) } : workspace;

// The whole list, counted in the sync status: a list that cannot be read is no silent empty one.
export const readWorkspaceList = (): Promise<WorkspaceList> => trackSync("workspaces", readAllPages);

async function readAllPages(): Promise<WorkspaceList> {
  const workspaces: WorkspaceSummary[] = [];
  const pendingInvitations: WorkspaceInvitation[] = [];
  const seenCursors = new Set<string>();
  let cursor: string | null = null;
  let canCreateWorkspace = false;
  for (let pages = 0; pages < MAX_LIST_PAGES; pages += 1) {
    const query: string = cursor === null ? "" : `&cursor=${encodeURIComponent(cursor)}`;
    const page = (await identityRequest<WorkspaceListPage>({
      method: "GET",
      path: `${WORKSPACES_BASE}?limit=${PAGE_LIMIT}${query}`,
    })) ?? { items: [], nextCursor: null };
    workspaces.push(...itemsOf<WorkspaceSummary>(page).map(named));
    const enabled = page.capabilityEnabled !== false;
    if (enabled && Array.isArray(page.pendingInvitations)) pendingInvitations.push(...page.pendingInvitations);
    canCreateWorkspace = enabled && page.canCreate === true;
    const next = cursorOf(page);
    // A cursor seen before would read the same pages again.
    if (next === null || seenCursors.has(next) || workspaces.length >= MAX_LISTED_WORKSPACES) break;
    seenCursors.add(next);
    cursor = next;
  }
  return { workspaces, pendingInvitations, canCreateWorkspace };
}
