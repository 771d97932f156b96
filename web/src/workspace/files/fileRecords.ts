// Records of the Workspace API as the files area reads them; the service may send more fields.

export interface WorkspaceFolder {
  folderId: string;
  name: string;
  isRestricted: boolean;
}

export interface WorkspaceFile {
  fileId: string;
  name: string;
  folderId: string | null;
  isRestricted: boolean;
  metadataVersion: number;
  sizeBytes: number;
  currentVersionNumber: number;
  contentType: string;
  sha256: string;
}

export interface FileVersion {
  versionId: string;
  versionNumber: number;
  sizeBytes: number;
}

export interface FileComment {
  commentId: string;
  membershipId: string;
  text: string;
}

export interface ExternalShare {
  shareId: string;
  expiresAtUtc: string;
  revokedAtUtc: string | null;
}

export interface QuarantineItem {
  fileId: string;
  versionId: string;
  name: string;
  scanStatus: string;
  sizeBytes: number;
}

export interface UploadPlan {
  uploadUrl: string;
  requiredHeaders: Record<string, string>;
  file: { fileId: string };
  version: { versionId: string; versionNumber: number };
}

export type FileAccess = "reader" | "contributor" | "manager";

export interface FilePermission {
  targetType: string;
  targetId: string;
  membershipId: string;
  access: FileAccess;
  updatedAtUtc: string;
}
