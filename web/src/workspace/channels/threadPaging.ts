// Reading the replies of a thread from the first page, as many pages as are shown.
import type { WorkspaceRequestFn } from "../files/filesApi";
import type { WorkspaceMessage } from "../workspaceRecords";

export const REPLY_PAGE_LIMIT = 50;

export interface ReplyPages {
  replies: WorkspaceMessage[];
  nextCursor: string | null;
  pagesRead: number;
}

export async function readReplyPages(request: WorkspaceRequestFn, path: string, pages: number): Promise<ReplyPages> {
  const byId = new Map<string, WorkspaceMessage>();
  let cursor: string | null = null;
  let pagesRead = 0;
  let nextCursor: string | null = null;
  while (pagesRead < pages) {
    const query: string = cursor ? `&cursor=${encodeURIComponent(cursor)}` : "";
    const page: { items?: WorkspaceMessage[]; nextCursor?: string | null } | null = await request("GET", `${path}?limit=${REPLY_PAGE_LIMIT}${query}`);
    pagesRead += 1;
    // The first copy keeps its place; the last copy's content wins.
    for (const item of page?.items ?? []) byId.set(item.messageId, item);
    const next: string | null = typeof page?.nextCursor === "string" && page.nextCursor !== "" ? page.nextCursor : null;
    // A cursor that repeats the one just used would read the same page again: no further page.
    if (next === null || next === cursor) {
      nextCursor = null;
      break;
    }
    nextCursor = next;
    cursor = next;
  }
  return { replies: [...byId.values()], nextCursor, pagesRead };
}

export function sortReplies(replies: readonly WorkspaceMessage[]): WorkspaceMessage[] {
  return [...replies].sort((a, b) =>
    a.createdAtUtc === b.createdAtUtc ? (a.messageId < b.messageId ? -1 : a.messageId > b.messageId ? 1 : 0) : a.createdAtUtc < b.createdAtUtc ? -1 : 1,
  );
}
