import { describe, expect, it } from "vitest";

import { mergeById } from "./mergeById";
import { requestIdentityFor } from "./requestIdentity";

interface Item {
  id: string;
  version: number;
  text: string;
}

const item = (id: string, version: number, text = id): Item => ({ id, version, text });

describe("mergeById", () => {
  it("keeps current records in place, appends new ids and ignores older versions", () => {
    const merged = mergeById(
      [item("a", 2), item("b", 1), item("c", 5)],
      [item("d", 1), item("c", 4, "stale"), item("b", 1, "same version wins"), item("a", 3, "newer")],
      { id: (r) => r.id, version: (r) => r.version },
    );
    expect(merged.map((r) => `${r.id}:${r.text}`)).toEqual(["a:newer", "b:same version wins", "c:c", "d:d"]);
  });

  it("lets every incoming record win without versions and sorts when asked", () => {
    const merged = mergeById([item("b", 9), item("a", 9)], [item("b", 1, "incoming"), item("c", 0)], {
      id: (r) => r.id,
      compare: (x, y) => x.id.localeCompare(y.id),
    });
    expect(merged.map((r) => `${r.id}:${r.text}`)).toEqual(["a:a", "b:incoming", "c:c"]);
  });
});

describe("requestIdentityFor", () => {
  it("keeps the request id for an unchanged body and takes a new one for a changed body", () => {
    const first = requestIdentityFor('{"text":"Hallo"}', null);
    expect(first.requestId).toMatch(/^[0-9a-f-]{36}$/);
    expect(requestIdentityFor('{"text":"Hallo"}', first)).toBe(first);
    const changed = requestIdentityFor('{"text":"Hallo!"}', first);
    expect(changed.body).toBe('{"text":"Hallo!"}');
    expect(changed.requestId).not.toBe(first.requestId);
  });
});
