import { describe, expect, it } from "vitest";

import { keepUnchanged } from "./keepUnchanged";

describe("keepUnchanged", () => {
  const shown = {
    items: [
      { id: "a", title: "Alpha", tags: ["x"] },
      { id: "b", title: "Beta", tags: [] as string[] },
    ],
    hasMore: false,
  };
  const copy = () => JSON.parse(JSON.stringify(shown)) as typeof shown;

  it("returns the previous value itself for an equal answer", () => {
    expect(keepUnchanged(shown, copy())).toBe(shown);
  });

  it.each([
    ["a changed field", (next: typeof shown) => void (next.items[1].title = "Gamma"), [true, false]],
    ["an added field", (next: typeof shown) => void Object.assign(next.items[1], { muted: true }), [true, false]],
    ["a removed field", (next: typeof shown) => void delete (next.items[1] as { tags?: string[] }).tags, [true, false]],
    ["an added item", (next: typeof shown) => void next.items.push({ id: "c", title: "C", tags: [] }), [true, true]],
  ])("keeps the unchanged parts and takes %s", (_case, change, keptItems) => {
    const next = copy();
    change(next);
    const kept = keepUnchanged(shown, next);
    expect(kept).toEqual(next);
    expect(kept).not.toBe(shown);
    expect(kept.items).not.toBe(shown.items);
    expect(shown.items.map((item, index) => kept.items[index] === item)).toEqual(keptItems);
  });

  it("counts values of other kinds as changed unless they are the same", () => {
    const date = new Date(0);
    expect(keepUnchanged({ at: date }, { at: new Date(0) }).at).not.toBe(date);
    expect(keepUnchanged([Number.NaN, null], [Number.NaN, null])).toEqual([Number.NaN, null]);
    expect(keepUnchanged({ a: undefined }, {})).toEqual({});
  });
});
