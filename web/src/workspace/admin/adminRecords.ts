// Records of the administration screen as the Workspace API sends them.

export interface AdminInvitation {
  invitationId: string;
  inviteeEmail: string | null;
  inviteeUserId: string | null;
  role: string;
  teamIds: string[];
  expiresAtUtc: string | null;
  acceptedAtUtc: string | null;
  revokedAtUtc: string | null;
}

export interface AccountCandidate {
  userId: string;
  displayName: string;
  accountReference: string;
}

export interface ResolveReply {
  kind: string;
  candidates?: AccountCandidate[];
}

export interface GovernancePolicy {
  allowGuests: boolean;
  allowExternalFileSharing: boolean;
  retentionHoldEnabled: boolean;
  messageRetentionDays: number;
  fileRetentionDays: number;
  meetingRecordingRetentionDays: number;
  ssoMode: "disabled" | "required" | string;
  requiredIdentityProvider: string | null;
  requiredEmailDomain: string | null;
  version: number;
  // Further fields go back unchanged.
  [field: string]: unknown;
}

export interface DeviceSession {
  sessionId: string;
  userId: string;
  platform: string;
  clientVersion: string;
  identityProvider: string;
  lastSeenAtUtc: string;
  revokedAtUtc: string | null;
}

export interface AuditEntry {
  auditId: string;
  action: string;
  actorUserId: string;
  targetType: string;
  targetId: string;
  createdAtUtc: string;
}

export interface ScimToken {
  tokenId: string;
  name: string;
  expiresAtUtc: string | null;
  lastUsedAtUtc: string | null;
  revokedAtUtc: string | null;
}

export interface CreatedScimToken extends ScimToken {
  accessToken: string;
}
