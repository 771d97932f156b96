// The Workspace API paths of the files area and the paged list reads.
import { workspacePath } from "../workspaceCommands";

export type WorkspaceRequestFn = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

export const PAGE_LIMIT = 100;
// A service that keeps answering pages must not keep a list read going forever.
export const MAX_PAGES = 100;
export const PAGING_INCOMPLETE = "Die Liste konnte nicht vollständig gelesen werden.";

export const filesPath = (workspaceId: string) => `${workspacePath(workspaceId)}/files`;
export const fileItemPath = (workspaceId: string, fileId: string) =>
  `${filesPath(workspaceId)}/${encodeURIComponent(fileId)}`;

interface Page<T> {
  items?: T[];
  nextCursor?: string | null;
}

// Every page of a list, following `nextCursor` to the end. `path` already holds its query.
export async function readAllPages<T>(request: WorkspaceRequestFn, path: string): Promise<T[]> {
  const items: T[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let pages = 0; pages < MAX_PAGES; pages += 1) {
    const query: string = cursor === null ? "" : `&cursor=${encodeURIComponent(cursor)}`;
    const page: Page<T> | null = await request<Page<T> | null>("GET", `${path}${query}`);
    if (Array.isArray(page?.items)) items.push(...page.items);
    const next: unknown = page?.nextCursor;
    if (typeof next !== "string" || next === "") return items;
    // The same cursor again would read the same pages again.
    if (seen.has(next)) throw new Error(PAGING_INCOMPLETE);
    seen.add(next);
    cursor = next;
  }
  throw new Error(PAGING_INCOMPLETE);
}

const withQuery = (path: string, params: Record<string, string | null | undefined>) => {
  const query = new URLSearchParams({ limit: String(PAGE_LIMIT) });
  for (const [name, value] of Object.entries(params)) if (value) query.set(name, value);
  return `${path}?${query.toString()}`;
};

export const foldersListPath = (workspaceId: string, parentFolderId: string | null) =>
  withQuery(`${filesPath(workspaceId)}/folders`, { parentFolderId });
export const filesListPath = (workspaceId: string, folderId: string | null) =>
  withQuery(filesPath(workspaceId), { folderId });
export const versionsListPath = (workspaceId: string, fileId: string) =>
  withQuery(`${fileItemPath(workspaceId, fileId)}/versions`, {});
export const commentsPath = (workspaceId: string, fileId: string) => `${fileItemPath(workspaceId, fileId)}/comments`;
export const commentsListPath = (workspaceId: string, fileId: string) =>
  withQuery(commentsPath(workspaceId, fileId), {});
export const downloadPlanPath = (workspaceId: string, fileId: string, versionId?: string) =>
  `${fileItemPath(workspaceId, fileId)}/download${versionId ? `?versionId=${encodeURIComponent(versionId)}` : ""}`;
export const permissionsPath = (workspaceId: string, fileId: string) =>
  `${filesPath(workspaceId)}/permissions/file/${encodeURIComponent(fileId)}`;
