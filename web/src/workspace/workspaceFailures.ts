// Reading workspace failures by their text: native failures arrive as one plain text, and a
// Workspace API answer starts with "[workspace-http-status:NNN] ".
import type { LocaleContextValue } from "../shared/locale";
import { transportFailureSentence } from "../shared/transportFailure";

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

// The native side's texts for a session or device permission that is gone for now: the
// sign-in, the stored session or the workspace lease. Nothing is wrong with the message.
const SESSION_LOSS_TEXTS = [
  "Die Tavelo-Sitzung ist abgelaufen.",
  "Keine gespeicherte Tavelo-Sitzung vorhanden.",
  "Die Workspace-Berechtigung oder Gerätesitzung wurde geändert.",
  "Die Workspace-Sitzung konnte nicht erneuert werden.",
  "Die Workspace-Sitzung ist abgelaufen.",
  "Der Workspace ist nicht mehr aktiv.",
];

export function isSessionLoss(failure: unknown): boolean {
  const text = workspaceErrorText(failure);
  return workspaceFailureStatus(text) === null && SESSION_LOSS_TEXTS.some((known) => text.startsWith(known));
}

// A workspace send that must not be retried automatically: by its status when the text states
// one, else by the native validation wordings. A lost session is no refusal of the message:
// it waits for the next session.
export function isSendConflict(failure: unknown): boolean {
  if (isSessionLoss(failure)) return false;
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

export type SendFailureKind = "conflict" | "session" | "service" | "connection";

// What kind of failure a queued message met, from its recorded text.
export function sendFailureKind(failure: unknown): SendFailureKind {
  if (isSessionLoss(failure)) return "session";
  if (isSendConflict(failure)) return "conflict";
  return workspaceFailureStatus(workspaceErrorText(failure)) !== null ? "service" : "connection";
}

// The service's own words of a failure text, without the status and error-code prefixes.
export function failureDetail(text: string): string {
  return text
    .replace(/^\[workspace-http-status:\d{3}\]\s*/, "")
    .replace(/^\[[^\]]{1,128}\]\s*/, "")
    .replace(/^\d{3}:\s*/, "")
    .trim();
}

// What an error line shows of a failure: a transport failure's cause in the interface's
// language, else the service's own words; the full text stays where it is stored and logged.
export function shownFailure(failure: unknown, t: LocaleContextValue["t"]): string {
  const text = workspaceErrorText(failure);
  return transportFailureSentence(text, t) ?? (failureDetail(text) || text);
}
