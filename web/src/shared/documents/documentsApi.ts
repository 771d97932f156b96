import { invokeCommand } from "../bridge";
import type { StagedFile } from "../personalApi/records";
import { objectOf } from "./documentsRecords";
import { DOCUMENTS_API } from "./documentsSettings";

export const SCAN_PENDING_MARKER = "tavelo_documents_malware_scan_pending";
const COMPLETE_DEADLINE_MS = 180_000;
const COMPLETE_RETRY_MS = 2_000;
export const NO_UPLOAD_ADDRESS_TEXT = "Team-Dokumente hat keine Uploadadresse geliefert.";
export const NO_INTENT_TEXT = "Team-Dokumente hat keine Upload-Kennung geliefert.";

type Method = "GET" | "POST";

// The one route to the documents service: the native connector holds the credentials.
export function documentsRequest<T = unknown>(method: Method, path: string, body?: unknown): Promise<T> {
  return invokeCommand<T>("documents_request", { request: { method, path, body } });
}

function failureText(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function wait(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function headersOf(value: unknown): Record<string, string> {
  const headers: Record<string, string> = {};
  for (const [name, header] of Object.entries(objectOf(value))) {
    if (typeof header === "string") headers[name] = header;
  }
  return headers;
}

// Adds a staged file to a documents library. The idempotency key depends only on the source
// and the file's content, so a repeated upload of the same file is recognised by the service.
export async function saveToTeamDocuments(
  file: StagedFile,
  libraryKey: string,
  folderId: string,
  sourceId: string,
  uploadToken: string = file.uploadToken,
): Promise<void> {
  const intent = objectOf(
    await documentsRequest("POST", `${DOCUMENTS_API}/uploads/prepare`, {
      libraryKey,
      folderId: folderId === "" ? null : folderId,
      title: file.fileName,
      description: "",
      tags: ["tavelo", "tavelo-desktop"],
      fileName: file.fileName,
      contentType: file.contentType,
      sizeBytes: file.sizeBytes,
      sha256: file.sha256,
      comment: "Aus Tavelo Desktop hinzugefügt",
      sourceId,
      idempotencyKey: `tavelo:${sourceId}:${file.sha256}`,
    }),
  );
  const url = [intent.uploadUrl, intent.url].find((value) => typeof value === "string" && value !== "");
  if (typeof url !== "string") throw new Error(NO_UPLOAD_ADDRESS_TEXT);
  // The completion names the intent: without it the bytes would be uploaded for nothing.
  const intentId = typeof intent.intentId === "string" ? intent.intentId.trim() : "";
  if (intentId === "") throw new Error(NO_INTENT_TEXT);
  await invokeCommand("tavelo_upload_file", {
    request: {
      uploadToken,
      url,
      method: typeof intent.method === "string" && intent.method !== "" ? intent.method : "PUT",
      headers: headersOf(intent.headers),
    },
  });

  // On the monotonic clock, which a step of the wall clock does not move.
  const deadline = performance.now() + COMPLETE_DEADLINE_MS;
  const completePath = `${DOCUMENTS_API}/uploads/${encodeURIComponent(intentId)}/complete`;
  for (;;) {
    try {
      await documentsRequest("POST", completePath);
      return;
    } catch (failure) {
      if (!failureText(failure).includes(SCAN_PENDING_MARKER) || performance.now() >= deadline) throw failure;
    }
    await wait(COMPLETE_RETRY_MS);
  }
}

// "macos" or "windows" by the user agent, then a random UUID without hyphens.
export function newSourceId(userAgent: string = navigator.userAgent): string {
  const platform = userAgent.includes("Mac") ? "macos" : "windows";
  return `${platform}:${crypto.randomUUID().replaceAll("-", "")}`;
}

export const NO_VERSION_TEXT = "Keine Dokumentversion verfügbar.";

// A document without a version to open; screens show it in their language.
export class NoDocumentVersionError extends Error {
  constructor() {
    super(NO_VERSION_TEXT);
    this.name = "NoDocumentVersionError";
  }
}

// Opens the newest version of a document in the default browser.
export async function openDocument(documentId: string): Promise<void> {
  const id = encodeURIComponent(documentId);
  const document = objectOf(await documentsRequest("GET", `${DOCUMENTS_API}/${id}`));
  const versions = (Array.isArray(document.versions) ? document.versions : [])
    .map(objectOf)
    .filter((version) => typeof version.id === "string" && typeof version.versionNumber === "number");
  if (versions.length === 0) throw new NoDocumentVersionError();
  const newest = versions.reduce((best, version) =>
    (version.versionNumber as number) > (best.versionNumber as number) ? version : best,
  );
  const download = objectOf(
    await documentsRequest(
      "GET",
      `${DOCUMENTS_API}/${id}/versions/${encodeURIComponent(newest.id as string)}/download`,
    ),
  );
  await invokeCommand("documents_open_download", { url: download.downloadUrl });
}

export function listingPath(libraryKey: string, folderId: string): string {
  const query = new URLSearchParams({ view: "my", library: libraryKey });
  if (folderId !== "") query.set("folder", folderId);
  return `${DOCUMENTS_API}/drive?${query.toString()}`;
}
