// Uploaded versions whose completion call is still due, kept across restarts.
import { readStored, writeStored } from "../../shared/storage";

export const COMPLETION_JOURNAL_KEY = "tavelo.workspace.file-completions.v1";
const MAX_ENTRIES = 100;
const MAX_AGE_MS = 604_800_000;

export interface CompletionEntry {
  userId: string;
  workspaceId: string;
  fileId: string;
  versionId: string;
  objectVersionId: string;
  clientRequestId: string;
  createdAtUtc: string;
}

export function isValidObjectVersionId(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value !== "" &&
    value !== "null" &&
    value.length <= 1024 &&
    // eslint-disable-next-line no-control-regex
    !/[\u0000-\u001f\u007f]/.test(value)
  );
}

const ID_FIELDS = ["userId", "workspaceId", "fileId", "versionId", "clientRequestId"] as const;

function isEntry(value: unknown, now: number): value is CompletionEntry {
  if (!value || typeof value !== "object" || Array.isArray(value)) return false;
  const entry = value as Record<string, unknown>;
  for (const field of ID_FIELDS) {
    const id = entry[field];
    if (typeof id !== "string" || id.length < 1 || id.length > 256) return false;
  }
  if (!isValidObjectVersionId(entry.objectVersionId)) return false;
  const created = typeof entry.createdAtUtc === "string" ? Date.parse(entry.createdAtUtc) : NaN;
  return Number.isFinite(created) && now - created <= MAX_AGE_MS;
}

const sameKey = (a: CompletionEntry, b: CompletionEntry) =>
  a.userId === b.userId && a.workspaceId === b.workspaceId && a.fileId === b.fileId && a.versionId === b.versionId;

export function readJournal(now = Date.now()): CompletionEntry[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(readStored(COMPLETION_JOURNAL_KEY) ?? "[]");
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter((entry) => isEntry(entry, now)).slice(-MAX_ENTRIES);
}

function writeJournal(entries: CompletionEntry[]) {
  writeStored(COMPLETION_JOURNAL_KEY, JSON.stringify(entries.slice(-MAX_ENTRIES)));
}

// The entries of one user and workspace; the cleaned journal is written back.
export function resumableEntries(userId: string, workspaceId: string, now = Date.now()): CompletionEntry[] {
  const entries = readJournal(now);
  writeJournal(entries);
  return entries.filter((entry) => entry.userId === userId && entry.workspaceId === workspaceId);
}

export function recordCompletion(entry: CompletionEntry, now = Date.now()) {
  writeJournal([...readJournal(now).filter((kept) => !sameKey(kept, entry)), entry]);
}

export function forgetCompletion(entry: CompletionEntry, now = Date.now()) {
  writeJournal(readJournal(now).filter((kept) => !sameKey(kept, entry)));
}
