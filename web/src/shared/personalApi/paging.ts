import { isObject, objectOf, objects } from "./fields";
import type { JsonObject, ListPage } from "./records";

export const PAGE_SIZE = 50;

export interface PageRequest {
  page: number;
  pageSize: number;
}

// A service that keeps answering "more" must not keep the page busy for ever: past this many
// pages the list stops and keeps what it has read.
export const MAX_LIST_PAGES = 200;

// Reads page 1, then follows `nextPage` while `hasMore`, concatenating the items in order.
// It also stops when `nextPage` does not move forward, which would read the same page again.
export async function readAllPages<T>(readPage: (page: number) => Promise<ListPage<T>>): Promise<T[]> {
  const items: T[] = [];
  let page = 1;
  for (let read = 0; read < MAX_LIST_PAGES; read += 1) {
    const answer = await readPage(page);
    items.push(...answer.items);
    if (!answer.hasMore || answer.nextPage === null || answer.nextPage <= page) break;
    page = answer.nextPage;
  }
  return items;
}

function pageNumber(value: unknown): number | null {
  return typeof value === "number" && Number.isInteger(value) ? value : null;
}

// One page of a list answer; a plain array is one complete page.
export function pageOf<T>(answer: unknown, requested: PageRequest, toItem: (raw: JsonObject) => T): ListPage<T> {
  if (Array.isArray(answer)) {
    const items = answer.filter(isObject).map(toItem);
    return { items, page: 1, pageSize: items.length, hasMore: false, nextPage: null };
  }
  const body = objectOf(answer);
  return {
    items: objects(body.items).map(toItem),
    page: pageNumber(body.page) ?? requested.page,
    pageSize: pageNumber(body.pageSize) ?? requested.pageSize,
    hasMore: body.hasMore === true,
    nextPage: pageNumber(body.nextPage),
  };
}

export function emptyPage<T>(requested: PageRequest): ListPage<T> {
  return { items: [], page: requested.page, pageSize: requested.pageSize, hasMore: false, nextPage: null };
}
