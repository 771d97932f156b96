// How every workspace file version comes into being: upload plan, presigned storage PUT through
// the native upload command, then the completion call, journalled so that it survives restarts.
import { errorText, invokeCommand } from "../../shared/bridge";
import { discardStagedUpload } from "../../shared/clipboardStaging";
import type { StagedFile } from "../../shared/personalApi/records";
import { saveToTeamDocuments } from "../../shared/documents/documentsApi";
import { forgetCompletion, isValidObjectVersionId, recordCompletion } from "./completionJournal";
import type { CompletionEntry } from "./completionJournal";
import { contentTypeForFileName } from "./contentTypes";
import { readErrorCode } from "./errorCode";
import { fileItemPath, filesPath } from "./filesApi";
import type { WorkspaceRequestFn } from "./filesApi";
import type { UploadPlan, WorkspaceFile } from "./fileRecords";

export const TYPE_NOT_ALLOWED = "Dieser Dateityp ist für Workspace-Dateien nicht freigegeben.";
export const NO_OBJECT_VERSION = "Der Workspace-Speicher hat keine gültige unveränderliche Objektversion bestätigt.";
export const CONTEXT_INCOMPLETE = "Der aktive Workspace-Kontext ist unvollständig.";
export const DOCUMENTS_COPY_FAILED =
  "Die Datei ist in Tavelo verfügbar, aber die Synchronisierung zu Team-Dokumente ist fehlgeschlagen: ";

export const SCAN_PENDING = "workspace-file-scan-pending";
export const QUARANTINED = "workspace-file-quarantined";
const COMPLETION_ATTEMPTS = 12;

function wait(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    const timer = setTimeout(done, ms);
    function done() {
      signal?.removeEventListener("abort", stop);
      resolve();
    }
    function stop() {
      clearTimeout(timer);
      reject(signal?.reason);
    }
    signal?.addEventListener("abort", stop, { once: true });
  });
}

// Completes one uploaded version: retried with the same request id while the scan is pending.
// The signal ends the retries (the entry stays in the journal for the next opening); a call
// already sent is not taken back.
export async function completeUploadedVersion(
  request: WorkspaceRequestFn,
  entry: CompletionEntry,
  signal?: AbortSignal,
): Promise<unknown> {
  const path =
    `${fileItemPath(entry.workspaceId, entry.fileId)}/versions/${encodeURIComponent(entry.versionId)}/complete`;
  for (let attempt = 0; ; attempt += 1) {
    signal?.throwIfAborted();
    try {
      const reply = await request("POST", path, {
        objectVersionId: entry.objectVersionId,
        clientRequestId: entry.clientRequestId,
      });
      forgetCompletion(entry);
      return reply;
    } catch (failure) {
      const code = readErrorCode(failure);
      if (code === QUARANTINED) {
        forgetCompletion(entry);
        throw failure;
      }
      if (code !== SCAN_PENDING || attempt === COMPLETION_ATTEMPTS - 1) throw failure;
      await wait(Math.min(attempt + 1, 5) * 1000, signal);
    }
  }
}

export interface DocumentsTarget {
  libraryKey: string;
}

export interface WorkspaceUploadInput {
  request: WorkspaceRequestFn;
  staged: StagedFile;
  workspaceId: string;
  userId: string;
  folderId: string | null;
  isRestricted: boolean;
  // The file a new version is uploaded for.
  existing?: WorkspaceFile | null;
  // Set when a copy also goes to a linked documents library (native shell only).
  documents?: DocumentsTarget | null;
  userAgent?: string;
  // Ends the steps not yet begun (the storage write, the completion): a step already sent runs
  // on, but nothing after it, so no file comes into being for a screen that went away.
  signal?: AbortSignal;
}

export interface WorkspaceUploadResult {
  plan: UploadPlan;
  completed: unknown;
}

// Uploads one staged file as a new file or a new version of `existing`.
export async function uploadWorkspaceFile(input: WorkspaceUploadInput): Promise<WorkspaceUploadResult> {
  const { request, staged, workspaceId, userId, existing, documents } = input;
  // A new version keeps the file's name, so its content type follows that name. The type is
  // refused before anything else is asked of the shell or the service.
  const name = existing ? existing.name : staged.fileName;
  const contentType = contentTypeForFileName(name);
  if (contentType === null) throw new Error(TYPE_NOT_ALLOWED);

  let copyTokens: string[] = [];
  let copyError: string | null = null;
  if (documents) {
    const duplicates = await Promise.allSettled([0, 1].map(() =>
      invokeCommand<string>("tavelo_duplicate_upload_token", { uploadToken: staged.uploadToken }),
    ));
    const made = duplicates.flatMap((result) => (result.status === "fulfilled" ? [result.value] : []));
    const failed = duplicates.find((result) => result.status === "rejected");
    if (failed) {
      copyError = errorText(failed.reason);
      releaseTokens(made);
    } else {
      copyTokens = made;
    }
  }

  // A duplicate that no copy consumed would stay staged in the native process until it expires.
  let usedToken: string | null = null;
  try {
    const clientRequestId = crypto.randomUUID();
    const plan = await request<UploadPlan>("POST", `${filesPath(workspaceId)}/upload-plan`, {
      fileId: existing?.fileId ?? null,
      folderId: input.folderId,
      name,
      contentType,
      sizeBytes: staged.sizeBytes,
      sha256: staged.sha256,
      isRestricted: existing ? existing.isRestricted : input.isRestricted,
      expectedMetadataVersion: existing?.metadataVersion ?? null,
      clientRequestId,
    });
    input.signal?.throwIfAborted();
    const stored = await invokeCommand<{ objectVersionId?: unknown } | null>("tavelo_upload_file", {
      request: { uploadToken: staged.uploadToken, url: plan.uploadUrl, method: "PUT", headers: plan.requiredHeaders ?? {} },
    });
    const objectVersionId = stored?.objectVersionId;
    if (!isValidObjectVersionId(objectVersionId)) throw new Error(NO_OBJECT_VERSION);
    if (userId === "" || workspaceId === "") throw new Error(CONTEXT_INCOMPLETE);
    // Not journalled: a later opening would otherwise complete it.
    input.signal?.throwIfAborted();
    const entry: CompletionEntry = {
      userId,
      workspaceId,
      fileId: plan.file.fileId,
      versionId: plan.version.versionId,
      objectVersionId,
      clientRequestId: `${clientRequestId}-complete`,
      createdAtUtc: new Date().toISOString(),
    };
    recordCompletion(entry);
    const completed = await completeUploadedVersion(request, entry);

    if (documents && copyTokens.length > 0) {
      const platform = (input.userAgent ?? navigator.userAgent).includes("Mac") ? "macos" : "windows";
      const sourceId = `${platform}-workspace:${workspaceId}:${plan.file.fileId}:${plan.version.versionNumber}`;
      for (const token of copyTokens) {
        try {
          await saveToTeamDocuments(staged, documents.libraryKey, "", sourceId, token);
          usedToken = token;
          copyError = null;
          break;
        } catch (failure) {
          copyError = errorText(failure);
        }
      }
    }
    if (documents && copyError !== null) throw new Error(`${DOCUMENTS_COPY_FAILED}${copyError}`);
    return { plan, completed };
  } finally {
    releaseTokens(copyTokens.filter((token) => token !== usedToken));
  }
}

function releaseTokens(tokens: string[]) {
  for (const token of tokens) void discardStagedUpload(token).catch(() => {});
}
