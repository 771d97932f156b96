import { invokeCommand } from "../bridge";
import { objectOf, text } from "./fields";
import type { JsonObject, StagedFile } from "./records";

export const CONFIRM_ATTEMPTS = 90;
export const CONFIRM_WAIT_MS = 2_000;
export const NOT_PREPARED_TEXT = "Die native Datei konnte nicht vorbereitet werden.";
export const REVIEW_TIMEOUT_TEXT = "Die Medienprüfung dauert länger. Bitte versuche es in Kürze erneut.";

const IN_REVIEW = new Set(["reviewing", "awaiting-upload"]);

// The staged file an upload plan needs; anything less cannot be sent.
export function requirePrepared(input: Partial<StagedFile>): StagedFile {
  if (!input.uploadToken || !input.sha256) throw new Error(NOT_PREPARED_TEXT);
  return input as StagedFile;
}

function headersOf(value: unknown): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const [name, header] of Object.entries(objectOf(value))) {
    if (typeof header === "string") headers[name] = header;
  }
  return headers;
}

export const INCOMPLETE_PLAN_TEXT = "Der Dienst hat einen unvollständigen Upload-Plan geliefert.";
export const INCOMPLETE_ANSWER_TEXT = "Der Dienst hat eine unvollständige Antwort geliefert.";

// A text the next request needs; an answer without it is refused before anything is sent.
export function requiredText(value: unknown, failure: string): string {
  const found = text(value).trim();
  if (!found) throw new Error(failure);
  return found;
}

// The parts of an upload plan the transfer and the confirm need: where and how to upload, and
// the id of the new record (`asset` or `item`) that the confirm names.
export interface UploadPlan {
  url: string;
  method: string;
  headers: Record<string, string>;
  recordId: string;
}

export function readUploadPlan(answer: unknown, record: "asset" | "item"): UploadPlan {
  const plan = objectOf(answer);
  const idField = record === "asset" ? "assetId" : "itemId";
  return {
    url: requiredText(plan.url, INCOMPLETE_PLAN_TEXT),
    method: requiredText(plan.method, INCOMPLETE_PLAN_TEXT),
    headers: headersOf(plan.headers),
    recordId: requiredText(objectOf(plan[record])[idField], INCOMPLETE_PLAN_TEXT),
  };
}

// Sends the staged bytes to the storage URL of an upload plan.
export function transferToPlan(staged: StagedFile, plan: UploadPlan): Promise<{ objectVersionId: string | null }> {
  return invokeCommand("tavelo_upload_file", {
    request: {
      uploadToken: staged.uploadToken,
      url: plan.url,
      method: plan.method,
      headers: plan.headers,
    },
  });
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Confirms until the service has finished reviewing the upload, or gives up after the last attempt.
export async function confirmUntilReviewed(confirm: () => Promise<JsonObject>): Promise<JsonObject> {
  for (let attempt = 1; ; attempt += 1) {
    const answer = objectOf(await confirm());
    if (!IN_REVIEW.has(text(answer.status).toLowerCase())) return answer;
    if (attempt >= CONFIRM_ATTEMPTS) throw new Error(REVIEW_TIMEOUT_TEXT);
    await wait(CONFIRM_WAIT_MS);
  }
}
