import { beforeEach, describe, expect, it } from "vitest";

import { readSavedContext, saveContext, WORKSPACE_CONTEXT_KEY } from "./workspaceContextRecord";

beforeEach(() => localStorage.clear());

describe("the saved context", () => {
  it("is written per user in its key order and read back", () => {
    saveContext("user@example.test", { context: "workspace", workspaceId: "ws_1-a" });
    expect(localStorage.getItem(`${WORKSPACE_CONTEXT_KEY}.user%40example.test`)).toBe(
      '{"version":1,"userId":"user@example.test","context":"workspace","workspaceId":"ws_1-a"}',
    );
    expect(readSavedContext("user@example.test")).toEqual({ context: "workspace", workspaceId: "ws_1-a" });
  });

  it.each([
    ["another user's record", { version: 1, userId: "u2", context: "personal" }],
    ["another version", { version: 2, userId: "u1", context: "personal" }],
    ["a too short workspace id", { version: 1, userId: "u1", context: "workspace", workspaceId: "ab" }],
    ["a workspace id with a slash", { version: 1, userId: "u1", context: "workspace", workspaceId: "ws/../x" }],
    ["an unknown context", { version: 1, userId: "u1", context: "team" }],
  ])("reads %s as nothing", (_case, record) => {
    localStorage.setItem(`${WORKSPACE_CONTEXT_KEY}.u1`, JSON.stringify(record));
    expect(readSavedContext("u1")).toBeNull();
  });

  it("falls back to the bare key and reads unparsable text as nothing", () => {
    localStorage.setItem(`${WORKSPACE_CONTEXT_KEY}.u1`, "{not json");
    expect(readSavedContext("u1")).toBeNull();
    localStorage.setItem(WORKSPACE_CONTEXT_KEY, JSON.stringify({ version: 1, userId: "u1", context: "personal" }));
    expect(readSavedContext("u1")).toEqual({ context: "personal" });
  });
});
