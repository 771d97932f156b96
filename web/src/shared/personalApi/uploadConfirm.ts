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

// Sends the staged bytes to the storage URL of an upload plan.
export function transferToPlan(staged: StagedFile, plan: JsonObject): Promise<{ objectVersionId: string | null }> {
  return invokeCommand("tavelo_upload_file", {
    request: {
      uploadToken: staged.uploadToken,
      url: text(plan.url),
      method: text(plan.method),
      headers: headersOf(plan.headers),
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
