// Deployment setting: the documents service's host (the native connector holds the same default).
export const DOCUMENTS_SERVICE_HOST = "documents.fenro.cloud";

export const DOCUMENTS_API = "/api/tavelo-documents-connector/documents";
export const VERIFY_PATH = "/api/tavelo-documents-connector/auth/device/verify";

// Only the service's own https confirmation page may be opened from a pending link.
export function isTrustedVerificationUrl(address: string, host: string = DOCUMENTS_SERVICE_HOST): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  return (
    url.protocol === "https:" &&
    url.host === host &&
    url.username === "" &&
    url.password === "" &&
    url.pathname === VERIFY_PATH
  );
}
