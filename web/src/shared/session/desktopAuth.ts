import type { JsonObject } from "../personalApi/records";

export interface DelegationPermissions {
  canReadMessages: boolean;
  canSendMessages: boolean;
  canUploadMedia: boolean;
  canStartCalls: boolean;
  canAcceptCalls: boolean;
  canPublishTelegramVip: boolean;
  canPublishTimeline: boolean;
}

// A messaging profile the user may act for.
export interface Delegation {
  producerId: string;
  producerPseudo: string;
  delegationEnabled: boolean;
  status: string;
  permissions: DelegationPermissions;
  [field: string]: unknown;
}

export interface DesktopSession {
  userId?: string;
  pseudo?: string;
  email?: string;
  [field: string]: unknown;
}

export interface AuthSnapshot {
  authenticated: boolean;
  session?: DesktopSession;
  delegations: Delegation[];
  // Why the keychain does not hold the session, which then lasts only for this run.
  keychainFailure?: string;
}

// The native answer of every command once no session is stored any more.
export const NO_STORED_SESSION_TEXT = "Keine gespeicherte Tavelo-Sitzung vorhanden.";

export const SIGNED_OUT: AuthSnapshot = { authenticated: false, delegations: [] };

function permissionsOf(raw: unknown): DelegationPermissions {
  const p = (raw && typeof raw === "object" ? raw : {}) as JsonObject;
  return {
    canReadMessages: p.canReadMessages === true,
    canSendMessages: p.canSendMessages === true,
    canUploadMedia: p.canUploadMedia === true,
    canStartCalls: p.canStartCalls === true,
    canAcceptCalls: p.canAcceptCalls === true,
    canPublishTelegramVip: p.canPublishTelegramVip === true,
    canPublishTimeline:
      typeof p.canPublishTimeline === "boolean" ? p.canPublishTimeline : p.canPublishKladTimeline === true,
  };
}

// Keeps only the enabled, active messaging profiles of a native snapshot, in their order.
export function normaliseSnapshot(raw: unknown): AuthSnapshot {
  const snapshot = (raw && typeof raw === "object" ? raw : {}) as JsonObject;
  const list = Array.isArray(snapshot.delegations) ? (snapshot.delegations as JsonObject[]) : [];
  const delegations = list
    .filter(
      (entry) =>
        entry &&
        entry.delegationEnabled === true &&
        typeof entry.status === "string" &&
        entry.status.toLowerCase() === "active",
    )
    .map((entry) => ({ ...entry, permissions: permissionsOf(entry.permissions) }) as Delegation);
  const session =
    snapshot.session && typeof snapshot.session === "object" ? (snapshot.session as DesktopSession) : undefined;
  const keychainFailure = typeof snapshot.keychainFailure === "string" ? snapshot.keychainFailure : undefined;
  return { authenticated: snapshot.authenticated === true, session, delegations, keychainFailure };
}
