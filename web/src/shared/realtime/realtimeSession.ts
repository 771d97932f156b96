// The realtime session record that the session calls hand out, checked field by field before
// any connection is opened with it.
import { serviceNow } from "../serviceClock";
import { REALTIME_HOST } from "../settings";

export interface RealtimeSession {
  domain: string;
  service: string;
  resource: string;
  username: string;
  password: string;
  expiresAtUtc: string;
}

// Sessions end at most this far ahead of now (the service's now: a session's lifetime is its
// word, and the page's wall clock may be wrong).
export const MAX_SESSION_AHEAD_MS = 660_000;

const RESOURCE = /^[A-Za-z0-9_-]{3,256}$/;
const PASSWORD = /^[0-9a-f]{64}$/;
const ORIGIN_LEASE = /^v1\.[0-9a-z]+\.[0-9a-f]{64}$/;
export const WEBSOCKET_PATH = "/xmpp-websocket";

function validService(text: string, host: string): boolean {
  if (text.includes("#")) return false;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.protocol !== "wss:" || url.hostname !== host || url.port !== "") return false;
  if (url.username !== "" || url.password !== "" || url.pathname !== WEBSOCKET_PATH) return false;
  const query = text.includes("?") ? text.slice(text.indexOf("?") + 1) : "";
  if (query === "") return true;
  const [name, value, ...rest] = query.split("=");
  return rest.length === 0 && !query.includes("&") && name === "originLease" && ORIGIN_LEASE.test(value ?? "");
}

// True when the session's expiry parses and lies after now, at most `MAX_SESSION_AHEAD_MS` ahead.
export function expiresInBounds(expiresAtUtc: string, now: number): boolean {
  const at = Date.parse(expiresAtUtc);
  return Number.isFinite(at) && at > now && at - now <= MAX_SESSION_AHEAD_MS;
}

// The record as a session when all six fields keep their rules; the user name is only checked
// to be a text here, its rule is the caller's.
export function readRealtimeSession(record: unknown, now = serviceNow(), host = REALTIME_HOST): RealtimeSession | null {
  if (!record || typeof record !== "object" || Array.isArray(record)) return null;
  const r = record as Record<string, unknown>;
  const { domain, service, resource, username, password, expiresAtUtc } = r;
  if (typeof domain !== "string" || domain !== host) return null;
  if (typeof service !== "string" || !validService(service, host)) return null;
  if (typeof resource !== "string" || !RESOURCE.test(resource)) return null;
  if (typeof username !== "string" || username === "") return null;
  if (typeof password !== "string" || !PASSWORD.test(password)) return null;
  if (typeof expiresAtUtc !== "string" || !expiresInBounds(expiresAtUtc, now)) return null;
  return { domain, service, resource, username, password, expiresAtUtc };
}
