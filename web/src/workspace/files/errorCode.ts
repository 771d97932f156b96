import { errorText } from "../../shared/bridge";

const CODE = /\[([a-z0-9-]{1,128})\]/;

// The service's error code in a failure text ("[workspace-file-scan-pending]"); the status
// prefix "[workspace-http-status:409]" never matches, its colon is outside the set.
export function readErrorCode(failure: unknown): string | null {
  return CODE.exec(errorText(failure))?.[1] ?? null;
}
