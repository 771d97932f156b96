import { CALL_CONTROL_HOST, MEDIA_GATEWAY_HOSTS, MEDIA_SERVICE_HOST } from "../../shared/settings";

const TOKEN_HOSTS = new Set([CALL_CONTROL_HOST, MEDIA_SERVICE_HOST, ...MEDIA_GATEWAY_HOSTS]);

// A bearer token leaves the page only for a configured host on the default port, over TLS.
// Server replies name these URLs, so every one is checked before a token goes to it.
export function checkedServiceUrl(url: string, schemes: readonly string[] = ["https:"]): string {
  let parsed: URL;
  try {
    parsed = new URL(url, globalThis.location?.href);
  } catch {
    throw new Error(`The call service address is not valid: ${url}`);
  }
  if (!schemes.includes(parsed.protocol) || parsed.port !== "" || parsed.username !== "" || parsed.password !== "") {
    throw new Error(`The call service address is not allowed: ${parsed.origin}`);
  }
  if (!TOKEN_HOSTS.has(parsed.hostname.toLowerCase())) {
    throw new Error(`The call service host is not configured: ${parsed.hostname}`);
  }
  return parsed.toString();
}
