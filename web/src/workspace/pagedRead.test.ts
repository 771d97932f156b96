import { describe, expect, it } from "vitest";

import { readPages } from "./pagedRead";

// A service of `total` items in pages of 100; `loopAt` makes it hand out a cursor it gave before.
function pagedService(total: number, loopAt?: number) {
  const paths: string[] = [];
  const request = async <T,>(_method: string, path: string): Promise<T> => {
    paths.push(path);
    const cursor = new URL(path, "https://x").searchParams.get("cursor");
    const start = cursor === null ? 0 : Number(cursor);
    const end = Math.min(total, start + 100);
    const items = Array.from({ length: end - start }, (_, i) => ({ id: start + i }));
    const next = end < total ? String(loopAt !== undefined && end > loopAt ? loopAt : end) : null;
    return { items, nextCursor: next } as T;
  };
  return { request, paths };
}

describe("reading a paged list", () => {
  it.each([
    { total: 250, max: 10_000, read: 250, pages: 3, truncated: false },
    { total: 10_050, max: 10_000, read: 10_000, pages: 100, truncated: true },
    { total: 10_000, max: 10_000, read: 10_000, pages: 100, truncated: false },
    { total: 130, max: Number.POSITIVE_INFINITY, read: 130, pages: 2, truncated: false },
  ])("$total items with a cap of $max: $read read in $pages pages", async ({ total, max, read, pages, truncated }) => {
    const service = pagedService(total);
    const result = await readPages(service.request, "/api/workspaces/v1/ws/tasks", max);
    expect(result.items).toHaveLength(read);
    expect(result.truncated).toBe(truncated);
    expect(service.paths).toHaveLength(pages);
    expect(service.paths.slice(0, 2)).toEqual(
      ["/api/workspaces/v1/ws/tasks?limit=100", "/api/workspaces/v1/ws/tasks?limit=100&cursor=100"].slice(0, pages),
    );
  });

  it("appends to a path that already has a query and stops at a cursor it saw before", async () => {
    const service = pagedService(1000, 100);
    const result = await readPages(service.request, "/api/x?includeAll=true");
    expect(service.paths).toEqual(["/api/x?includeAll=true&limit=100", "/api/x?includeAll=true&limit=100&cursor=100"]);
    expect(result.truncated).toBe(true);
  });
});
