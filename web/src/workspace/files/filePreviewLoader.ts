// Loads what the preview panel shows for the current version of a workspace file.
import { invokeCommand } from "../../shared/bridge";
import { previewKindOf } from "./contentTypes";
import { downloadPlanPath } from "./filesApi";
import type { WorkspaceRequestFn } from "./filesApi";
import type { PreviewResult } from "./FilePreviewPanel";
import type { FileVersion, WorkspaceFile } from "./fileRecords";
import { checkPreviewAuthority } from "./storageUrl";
import type { DownloadPlan } from "./storageUrl";

export const MAX_PREVIEW_BASE64 = 87_384;
export const MAX_PREVIEW_BYTES = 65_536;
export const PREVIEW_REFUSED = "Die Vorschau ist nicht verfügbar.";

interface TextPreviewReply {
  fileId: string;
  versionId: string;
  sizeBytes: number;
  contentType: string;
  bytesBase64: string;
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The text excerpt of a preview reply, refused when it is not what was asked for.
export function readTextPreview(reply: TextPreviewReply, fileId: string): { text: string; truncated: boolean } {
  if (reply?.fileId !== fileId || previewKindOf(reply.contentType) !== "text") throw new Error(PREVIEW_REFUSED);
  if (typeof reply.bytesBase64 !== "string" || reply.bytesBase64.length > MAX_PREVIEW_BASE64) throw new Error(PREVIEW_REFUSED);
  const bytes = decodeBase64(reply.bytesBase64);
  if (bytes.length > MAX_PREVIEW_BYTES) throw new Error(PREVIEW_REFUSED);
  return { text: new TextDecoder().decode(bytes), truncated: reply.sizeBytes > bytes.length };
}

export function previewLoader(
  request: WorkspaceRequestFn,
  workspaceId: string | null,
  file: WorkspaceFile,
  versions: FileVersion[],
): (signal: AbortSignal) => Promise<PreviewResult> {
  return async (signal) => {
    const kind = previewKindOf(file.contentType);
    if (!workspaceId || !kind) throw new Error(PREVIEW_REFUSED);
    const version = versions.find((item) => item.versionNumber === file.currentVersionNumber);
    if (!version) throw new Error(PREVIEW_REFUSED);
    if (kind === "text") {
      const reply = await invokeCommand<TextPreviewReply>("tavelo_workspace_file_preview", {
        workspaceId,
        fileId: file.fileId,
        versionId: version.versionId,
      });
      if (signal.aborted) throw new Error(PREVIEW_REFUSED);
      return readTextPreview(reply, file.fileId);
    }
    const plan = await request<DownloadPlan>("GET", downloadPlanPath(workspaceId, file.fileId, version.versionId));
    if (plan?.versionId !== version.versionId) throw new Error(PREVIEW_REFUSED);
    return { url: checkPreviewAuthority(plan, workspaceId, file.fileId, kind) };
  };
}
