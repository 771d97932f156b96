// Records the client passes between the native commands and the screens.

// A file staged behind an upload token by a picker or the clipboard.
export interface StagedFile {
  uploadToken: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  sha256: string;
}

export interface ProfileRecord {
  displayName: string;
  pseudo: string;
  avatarUrl: string;
  email: string;
  primaryPhoneNumber: string;
  requiresProfileCompletion: boolean;
}

export interface LinkedAuthMethod {
  provider: string;
  value: string;
  label?: string;
  primary?: boolean;
}

export interface AccountSummary {
  userId?: string;
  avatarUrl: string;
  linkedAuthMethods: LinkedAuthMethod[];
  passwordNeedsToBeChanged?: boolean;
  newsletterEnabled?: boolean;
  missingYouEnabled?: boolean;
  notificationPhoneNumber?: string;
  [field: string]: unknown;
}

export interface DeletionStatus {
  status?: string;
  message?: string;
  operationId?: string;
  completionBlockers?: string[];
  [field: string]: unknown;
}

export interface NativePushRegistrationResult {
  status: "registered" | "permission-denied" | "failed" | "unsupported" | string;
  provider: string;
  platform: string;
  notificationsAuthorized: boolean;
  message: string;
}

export interface NativePushPreferences {
  messagePreviewEnabled: boolean;
}

// The service's answer to a change: its `message` is shown when present.
export interface ServiceAnswer {
  success?: boolean;
  message?: string;
  [field: string]: unknown;
}

export type JsonObject = Record<string, unknown>;
