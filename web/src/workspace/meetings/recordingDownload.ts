// A recording's download plan is opened only when it names that recording, is still valid and
// points at the workspace bucket under one of its exact S3 host forms.
import { checkWorkspaceStorageUrl } from "../files/storageUrl";
import type { RecordingDownloadPlan } from "./meetingRecords";

export const UNTRUSTED_RECORDING_URL = "Die Aufzeichnungsadresse ist nicht vertrauenswürdig.";

export function checkRecordingDownload(plan: RecordingDownloadPlan | null | undefined, recordingId: string, now = Date.now()): string {
  if (!plan || plan.recordingId !== recordingId || typeof plan.downloadUrl !== "string") throw new Error(UNTRUSTED_RECORDING_URL);
  const expires = Date.parse(plan.expiresAtUtc);
  if (!Number.isFinite(expires) || expires <= now) throw new Error(UNTRUSTED_RECORDING_URL);
  try {
    return checkWorkspaceStorageUrl(plan.downloadUrl);
  } catch {
    throw new Error(UNTRUSTED_RECORDING_URL);
  }
}
