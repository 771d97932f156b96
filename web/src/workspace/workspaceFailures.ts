// Reading workspace failures by their text: native failures arrive as one plain text, and a
// Workspace API answer starts with "[workspace-http-status:NNN] ".

export const WORKSPACE_LOAD_FAILED = "Workspace konnte nicht geladen werden.";

export function workspaceErrorText(failure: unknown): string {
  const text = failure instanceof Error ? failure.message : failure == null ? "" : String(failure);
  return text === "" ? WORKSPACE_LOAD_FAILED : text;
}

const HTTP_STATUS_PREFIX = /^\[workspace-http-status:(\d{3})\]/;
// The front end's own conflict texts lead with a bare status, e.g. "409: …".
const LEADING_STATUS = /^(\d{3}):/;

// The status a failure text states at its start, or null. Only the start counts: a number
// inside the text (a retry delay, an id) says nothing about the answer.
export function workspaceFailureStatus(text: string): number | null {
  const match = HTTP_STATUS_PREFIX.exec(text) ?? LEADING_STATUS.exec(text);
  return match ? Number(match[1]) : null;
}

const PERMANENT_STATUSES = new Set([400, 403, 404, 409, 410, 422]);
const PERMANENT_WORDS = ["forbidden", "ungültig", "nicht erlaubt", "wurde geändert"];

// A workspace send that must not be retried automatically: by its status when the text states
// one, else by the native validation and re-select wordings.
export function isSendConflict(failure: unknown): boolean {
  const text = workspaceErrorText(failure);
  const status = workspaceFailureStatus(text);
  if (status !== null) return PERMANENT_STATUSES.has(status);
  const lower = text.toLowerCase();
  return PERMANENT_WORDS.some((word) => lower.includes(word));
}

const ACCESS_LOSS_STATUSES = new Set([401, 403]);
const ACCESS_LOSS_WORDS = /\b(forbidden|unauthorized)\b/i;

// A failed channel refresh that means the user lost the channel's rights.
export function isChannelAccessLoss(failure: unknown): boolean {
  const text = workspaceErrorText(failure);
  const status = workspaceFailureStatus(text);
  if (status !== null) return ACCESS_LOSS_STATUSES.has(status);
  return ACCESS_LOSS_WORDS.test(text);
}
