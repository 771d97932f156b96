// The Workspace API calls of the administration screen. Every write carries a fresh
// clientRequestId.
import { itemsOf } from "../workspaceCommands";
import { readPages } from "../pagedRead";
import type { WorkspaceRequest } from "../pagedRead";
import { workspacePath } from "../workspaceCommands";
import type {
  AdminInvitation,
  AuditEntry,
  CreatedScimToken,
  DeviceSession,
  GovernancePolicy,
  ResolveReply,
  ScimToken,
} from "./adminRecords";

const id = encodeURIComponent;
const withRequestId = (body: Record<string, unknown> = {}) => ({ ...body, clientRequestId: crypto.randomUUID() });

export function adminApi(request: WorkspaceRequest, workspaceId: string) {
  const ws = workspacePath(workspaceId);
  const list = async <T,>(path: string) => itemsOf<T>(await request("GET", `${ws}${path}`));
  // Member lists are read to the end: a member on a later page is still in the team.
  const memberIds = async (path: string) => {
    const { items } = await readPages<{ membershipId?: string } | string>(request, `${ws}${path}`);
    return new Set(items.map((item) => (typeof item === "string" ? item : (item?.membershipId ?? ""))).filter((value) => value !== ""));
  };
  return {
    rename: (name: string) => request("PATCH", ws, withRequestId({ name: name.trim() })),
    changeRole: (membershipId: string, role: string) => request("PATCH", `${ws}/members/${id(membershipId)}/role`, withRequestId({ role })),
    removeMember: (membershipId: string) => request("DELETE", `${ws}/members/${id(membershipId)}`, withRequestId()),
    transferOwnership: (newOwnerMembershipId: string) =>
      request("POST", `${ws}/ownership-transfer`, withRequestId({ newOwnerMembershipId })),
    leave: () => request("POST", `${ws}/leave`, withRequestId()),

    invitations: () => list<AdminInvitation>("/invitations?limit=100"),
    resolveInvitation: (email: string, role: string, teamIds: string[], inviteeUserId: string | null) =>
      request<ResolveReply>("POST", `${ws}/invitations/email/resolve`, {
        email: email.trim().toLowerCase(),
        supportsAccountSelection: true,
        role,
        teamIds: [...teamIds].sort(),
        clientRequestId: crypto.randomUUID(),
        ...(inviteeUserId ? { inviteeUserId } : {}),
      }),
    resendInvitation: (invitationId: string) => request("POST", `${ws}/invitations/${id(invitationId)}/resend`, withRequestId()),
    revokeInvitation: (invitationId: string) => request("DELETE", `${ws}/invitations/${id(invitationId)}`, withRequestId()),

    teamMembers: (teamId: string) => memberIds(`/teams/${id(teamId)}/members`),
    setTeamMember: (teamId: string, membershipId: string, inTeam: boolean) =>
      request(inTeam ? "PUT" : "DELETE", `${ws}/teams/${id(teamId)}/members/${id(membershipId)}`, withRequestId()),
    channelMembers: (channelId: string) => memberIds(`/channels/${id(channelId)}/members`),
    setChannelMember: (channelId: string, membershipId: string, inChannel: boolean) =>
      request(inChannel ? "PUT" : "DELETE", `${ws}/channels/${id(channelId)}/members/${id(membershipId)}`, withRequestId()),

    policy: () => request<GovernancePolicy>("GET", `${ws}/governance/policy`),
    savePolicy: (policy: GovernancePolicy) =>
      request<GovernancePolicy>("PUT", `${ws}/governance/policy`, {
        ...policy,
        clientRequestId: crypto.randomUUID(),
        expectedVersion: policy.version,
      }),
    audit: () => list<AuditEntry>("/governance/audit?limit=50"),
    sessions: () => list<DeviceSession>("/governance/sessions?includeAllMembers=true&limit=100"),
    revokeSession: (sessionId: string) => request("POST", `${ws}/governance/sessions/${id(sessionId)}/revoke`, withRequestId()),
    scimTokens: () => list<ScimToken>("/governance/scim-tokens?limit=100"),
    createScimToken: (name: string) => request<CreatedScimToken>("POST", `${ws}/governance/scim-tokens`, withRequestId({ name: name.trim() })),
    revokeScimToken: (tokenId: string) => request("POST", `${ws}/governance/scim-tokens/${id(tokenId)}/revoke`, withRequestId()),
  };
}

export type AdminApi = ReturnType<typeof adminApi>;
