// Reading a paged Workspace API list: pages of 100, each next one named by the page's cursor.
import { itemsOf, PAGE_LIMIT } from "./workspaceCommands";

export type WorkspaceRequest = <T = unknown>(method: string, path: string, body?: unknown) => Promise<T>;

export interface PagedItems<T> {
  items: T[];
  // The service had more than was read.
  truncated: boolean;
}

const withQuery = (path: string, query: string) => `${path}${path.includes("?") ? "&" : "?"}${query}`;

function cursorOf(page: unknown): string | null {
  const next = (page as { nextCursor?: unknown } | null)?.nextCursor;
  return typeof next === "string" && next !== "" ? next : null;
}

// Reads while a cursor comes back, fewer than `maxItems` were collected and fewer than
// `maxPages` pages were read. A cursor seen before would read the same pages again, so it
// ends the read.
export async function readPages<T>(
  request: WorkspaceRequest,
  path: string,
  maxItems = Number.POSITIVE_INFINITY,
  maxPages = Number.POSITIVE_INFINITY,
): Promise<PagedItems<T>> {
  const items: T[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (let pages = 1; ; pages += 1) {
    const query: string = `limit=${PAGE_LIMIT}${cursor === null ? "" : `&cursor=${encodeURIComponent(cursor)}`}`;
    const page = await request(`GET`, withQuery(path, query));
    items.push(...itemsOf<T>(page));
    const next = cursorOf(page);
    if (next === null) return { items, truncated: false };
    if (items.length >= maxItems || pages >= maxPages || seen.has(next)) return { items, truncated: true };
    seen.add(next);
    cursor = next;
  }
}
