// Which object-storage addresses the page may load or open for workspace files.
import { previewKindOf } from "./contentTypes";
import type { PreviewKind } from "./contentTypes";

// Deployment settings: the workspace bucket the native upload also allows, and its region.
export const WORKSPACE_STORAGE_BUCKET = "tavelo-workspaces";
export const WORKSPACE_STORAGE_REGION = "eu-central-1";
export const S3_DOMAIN = "amazonaws.com";

export const UNTRUSTED_STORAGE_URL = "Die Workspace-Dateiadresse ist nicht vertrauenswürdig.";
export const PREVIEW_UNAVAILABLE = "Die Vorschau ist für diese Dateiversion nicht verfügbar.";
const MAX_IMAGE_PREVIEW_BYTES = 20_971_520;

function storageHosts(bucket: string, region: string, domain: string): string[] {
  return [`${bucket}.s3.${domain}`, `${bucket}.s3.${region}.${domain}`, `${bucket}.s3-${region}.${domain}`];
}

// The normalised address, or the untrusted-address failure.
export function checkWorkspaceStorageUrl(
  address: string,
  bucket = WORKSPACE_STORAGE_BUCKET,
  region = WORKSPACE_STORAGE_REGION,
  domain = S3_DOMAIN,
): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    throw new Error(UNTRUSTED_STORAGE_URL);
  }
  // The parser drops an empty "#" and a default port, so those are read from the text itself.
  const authority = /^https:\/\/([^/?#]*)/i.exec(address)?.[1] ?? "";
  const trusted =
    url.protocol === "https:" &&
    url.port === "" &&
    !authority.includes(":") &&
    !authority.includes("@") &&
    url.username === "" &&
    url.password === "" &&
    !address.includes("#") &&
    storageHosts(bucket, region, domain).includes(url.hostname.toLowerCase());
  if (!trusted) throw new Error(UNTRUSTED_STORAGE_URL);
  return url.toString();
}

// The fields of a download plan this side reads.
export interface DownloadPlan {
  downloadUrl: string;
  fileId: string;
  versionId: string;
  sizeBytes: number;
  contentType: string;
  expiresAtUtc: string;
}

// A plan's address must name a still valid version object of exactly this file.
export function checkDownloadAuthority(plan: DownloadPlan, workspaceId: string, fileId: string, now = Date.now()): string {
  const url = new URL(checkWorkspaceStorageUrl(plan?.downloadUrl));
  const prefix = `/workspaces/${workspaceId}/files/${fileId}/versions/`;
  const rest = url.pathname.startsWith(prefix) ? url.pathname.slice(prefix.length) : null;
  const versions = url.searchParams.getAll("versionId");
  const expires = Date.parse(plan.expiresAtUtc);
  const valid =
    typeof plan.versionId === "string" &&
    plan.versionId !== "" &&
    rest !== null &&
    !rest.includes("/") &&
    rest.endsWith(`-${plan.versionId}`) &&
    versions.length === 1 &&
    versions[0] !== "" &&
    plan.fileId === fileId &&
    Number.isSafeInteger(plan.sizeBytes) &&
    plan.sizeBytes >= 0 &&
    Number.isFinite(expires) &&
    expires > now;
  if (!valid) throw new Error(PREVIEW_UNAVAILABLE);
  return url.toString();
}

// The address a media preview of `kind` may show.
export function checkPreviewAuthority(
  plan: DownloadPlan,
  workspaceId: string,
  fileId: string,
  kind: PreviewKind,
  now = Date.now(),
): string {
  const url = checkDownloadAuthority(plan, workspaceId, fileId, now);
  if (kind === "image" && plan.sizeBytes > MAX_IMAGE_PREVIEW_BYTES) throw new Error(PREVIEW_UNAVAILABLE);
  if (previewKindOf(plan.contentType) !== kind) throw new Error(PREVIEW_UNAVAILABLE);
  return url;
}
