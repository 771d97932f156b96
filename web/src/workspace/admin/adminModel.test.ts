import { describe, expect, it } from "vitest";

import { adminRights } from "./adminRights";
import { invitationState, invitationTeamIds, invitationTeamNames, summaryTeamNames } from "./invitationModel";
import { canSavePolicy, withSsoMode } from "./PolicySection";
import type { GovernancePolicy } from "./adminRecords";
import { UNSAFE_WORKSPACE_LINK, webAdministrationLink } from "./webAdminLink";

describe("the web administration link", () => {
  it.each([
    ["ws-Nord_1", "https://tavelo.app/messenger?view=admin&workspaceDeepLink=https%3A%2F%2Ftavelo.app%2Fworkspace%2Fws-Nord_1%2Fadmin"],
    ["  abc  ", "https://tavelo.app/messenger?view=admin&workspaceDeepLink=https%3A%2F%2Ftavelo.app%2Fworkspace%2Fabc%2Fadmin"],
    ["x".repeat(256), `https://tavelo.app/messenger?view=admin&workspaceDeepLink=https%3A%2F%2Ftavelo.app%2Fworkspace%2F${"x".repeat(256)}%2Fadmin`],
  ])("for %s", (id, link) => {
    expect(webAdministrationLink(id)).toBe(link);
  });

  it.each(["ab", "x".repeat(257), "ws/../admin", "ws 1", "wörk", "ws?view=x", ""])("refuses %j", (id) => {
    expect(() => webAdministrationLink(id)).toThrow(UNSAFE_WORKSPACE_LINK);
  });
});

describe("administration rights", () => {
  const bootstrap = (role: string, capabilities: string[]) => ({
    capabilities,
    currentMembership: { membershipId: "m", workspaceId: "w", userId: "u", role, status: "active", authorizationVersion: 1 },
  });
  it.each([
    ["an owner with both capabilities", "owner", ["members.invite", "members.manage"], { invite: true, manage: true, owner: true }],
    ["an admin who is not owner", "admin", ["members.invite", "members.manage"], { invite: true, manage: true, owner: false }],
    ["a member who may invite", "member", ["members.invite"], { invite: true, manage: false, owner: false }],
    ["an owner the service gave no capability", "owner", [], { invite: false, manage: false, owner: true }],
    ["a guest", "guest", ["channels.read"], { invite: false, manage: false, owner: false }],
  ])("%s", (_name, role, capabilities, rights) => {
    expect(adminRights(bootstrap(role, capabilities))).toEqual(rights);
  });

  it("grants nothing without a bootstrap", () => {
    expect(adminRights(null)).toEqual({ invite: false, manage: false, owner: false });
  });
});

describe("invitation teams", () => {
  const teams = [
    { teamId: "t-all", name: "Allgemein", isDefault: true, isPrivate: false },
    { teamId: "t-b", name: "Bühne", isDefault: false, isPrivate: false },
    { teamId: "t-a", name: "Atelier", isDefault: false, isPrivate: true },
  ];
  it("sends a member with the default team and a guest with the ticked ones only, sorted", () => {
    expect(invitationTeamIds("member", new Set(["t-b", "t-a"]), teams)).toEqual(["t-a", "t-all", "t-b"]);
    expect(invitationTeamIds("guest", new Set(["t-b", "gone"]), teams)).toEqual(["t-b"]);
    expect(summaryTeamNames("member", new Set(["t-all", "t-b"]), teams)).toEqual(["Allgemein", "Bühne"]);
    expect(summaryTeamNames("guest", new Set(), teams)).toEqual([]);
  });

  it("names an invitation's teams and reads its state", () => {
    expect(invitationTeamNames({ role: "member", teamIds: ["t-a"] }, teams)).toEqual(["Allgemein", "Atelier"]);
    expect(invitationTeamNames({ role: "guest", teamIds: ["t-a"] }, teams)).toEqual(["Atelier"]);
    const base = { invitationId: "i", inviteeEmail: "a@b", inviteeUserId: null, role: "member", teamIds: [], acceptedAtUtc: null, revokedAtUtc: null };
    const now = Date.parse("2024-06-01T00:00:00Z");
    expect(
      [
        { ...base, expiresAtUtc: "2024-07-01T00:00:00Z", acceptedAtUtc: "2024-05-02T00:00:00Z" },
        { ...base, expiresAtUtc: "2024-07-01T00:00:00Z", revokedAtUtc: "2024-05-02T00:00:00Z" },
        { ...base, expiresAtUtc: "2024-05-01T00:00:00Z" },
        { ...base, expiresAtUtc: "2024-07-01T00:00:00Z" },
      ].map((invitation) => invitationState(invitation, now)),
    ).toEqual(["accepted", "revoked", "expired", "pending"]);
  });
});

describe("the single sign-on switch", () => {
  const policy = {
    allowGuests: true,
    allowExternalFileSharing: false,
    retentionHoldEnabled: false,
    messageRetentionDays: 365,
    fileRetentionDays: 365,
    meetingRecordingRetentionDays: 30,
    ssoMode: "required",
    requiredIdentityProvider: "oidc:nord",
    requiredEmailDomain: "nord.example",
    version: 3,
    futureField: { kept: true },
  } as GovernancePolicy;

  it("clears provider and domain when switched off and starts empty when switched on again", () => {
    const off = withSsoMode(policy, "disabled");
    expect(off).toMatchObject({ ssoMode: "disabled", requiredIdentityProvider: null, requiredEmailDomain: null, futureField: { kept: true } });
    const on = withSsoMode(off, "required");
    expect([on.requiredIdentityProvider, on.requiredEmailDomain]).toEqual([null, null]);
    expect([canSavePolicy(off), canSavePolicy(on), canSavePolicy({ ...on, requiredIdentityProvider: "  " }), canSavePolicy(policy)]).toEqual([
      true,
      false,
      false,
      true,
    ]);
  });
});
