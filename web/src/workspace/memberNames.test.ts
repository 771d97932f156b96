import { describe, expect, it } from "vitest";

import { memberDisplayName, memberNameById, memberNameByIdOr, memberNameByUserId } from "./memberNames";
import type { WorkspaceMembership } from "./workspaceRecords";

const member = (membershipId: string, userId: string, displayName?: string, role = "member"): WorkspaceMembership => ({
  membershipId,
  workspaceId: "ws-1",
  userId,
  displayName,
  role,
  status: "active",
  authorizationVersion: 1,
});

describe("a member's shown name", () => {
  it.each([
    [member("m1", "usr_x", "  Mara  "), 2, "Mara"],
    [member("m1", " jo.lind ", "  "), 2, "jo.lind"],
    [member("m1", "0123456789abcdef01234567"), 2, "Workspace-Mitglied 2"],
    [member("m1", "0123456789abcdef0123456"), 2, "0123456789abcdef0123456"],
    [member("m1", "123e4567-e89b-42d3-a456-426614174000"), undefined, "Workspace-Mitglied"],
    // Version digit 6 is no technical UUID of ours.
    [member("m1", "123e4567-e89b-62d3-a456-426614174000"), 1, "123e4567-e89b-62d3-a456-426614174000"],
    [member("m1", "MEMBERSHIP_ABCDEF123456"), 4, "Workspace-Mitglied 4"],
    [member("m1", "user_abc"), 4, "user_abc"],
    [member("m1", "usr_abcdefghijkl", undefined, "owner"), 1, "Workspace-Eigentümer"],
  ])("%o at %s is %s", (record, position, expected) => {
    expect(memberDisplayName(record, position)).toBe(expected);
  });

  it("by id takes the member's place in the list, and an unknown id names a member", () => {
    const members = [member("m1", "u1", "Ana"), member("m2", "u2", "Ben"), member("m3", "usr_abcdefghijkl")];
    expect(memberNameById(members, "m3")).toBe("Workspace-Mitglied 3");
    expect(memberNameByUserId(members, "usr_abcdefghijkl")).toBe("Workspace-Mitglied 3");
    expect(memberNameByUserId(members, "u2")).toBe("Ben");
    expect(memberNameById(members, "missing")).toBe("Workspace-Mitglied");
    expect(memberNameByIdOr(members, null, "System")).toBe("System");
    expect(memberNameByIdOr(members, "m1", "System")).toBe("Ana");
  });
});
