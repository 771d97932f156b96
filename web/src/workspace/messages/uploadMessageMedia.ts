// A pasted picture or video becomes a workspace file that a message can carry.
import { discardStagedUpload, stageClipboardMedia } from "../../shared/clipboardStaging";
import { contentTypeForFileName } from "../files/contentTypes";
import type { WorkspaceRequestFn } from "../files/filesApi";
import type { WorkspaceFile } from "../files/fileRecords";
import { uploadWorkspaceFile } from "../files/workspaceUpload";

export const MEDIA_FORMAT_REFUSED = "Dieses Bild- oder Videoformat ist für Workspace-Nachrichten nicht freigegeben.";
export const MAX_MESSAGE_ATTACHMENTS = 10;

export async function uploadMessageMedia(
  file: File,
  workspaceId: string,
  userId: string,
  request: WorkspaceRequestFn,
  index = 0,
  signal?: AbortSignal,
): Promise<WorkspaceFile> {
  signal?.throwIfAborted();
  const staged = await stageClipboardMedia(file, index);
  try {
    // A composer that went away while the file was staged wants no upload of it.
    signal?.throwIfAborted();
    const type = contentTypeForFileName(staged.fileName);
    if (!type || !(type.startsWith("image/") || type.startsWith("video/"))) throw new Error(MEDIA_FORMAT_REFUSED);
    const { plan, completed } = await uploadWorkspaceFile({
      request,
      staged,
      workspaceId,
      userId,
      folderId: null,
      isRestricted: false,
      signal,
    });
    const record = completed as Partial<WorkspaceFile> | null;
    return { ...(record ?? {}), fileId: record?.fileId ?? plan.file.fileId, name: record?.name ?? staged.fileName } as WorkspaceFile;
  } catch (failure) {
    await discardStagedUpload(staged.uploadToken).catch(() => {});
    throw failure;
  }
}

// How many of the pasted files a message with `attached` attachments may still take.
export const pastedFilesToUpload = <T>(files: readonly T[], attached: number): T[] =>
  files.slice(0, Math.max(0, MAX_MESSAGE_ATTACHMENTS - attached));
