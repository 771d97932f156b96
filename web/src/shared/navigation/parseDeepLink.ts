// The one grammar that turns a link from outside (the OS, a notification, automation, a
// notification list) into a navigation request, or into nothing. Parsing never fails.
import { newRequestId } from "./navigation";
import type { NavigationRequest, WorkspaceArea } from "./navigation";
import { PRODUCT_WEB_DOMAIN } from "../settings";

export interface DeepLinkFallback {
  conversationId?: string;
  messageId?: string;
  offerId?: string;
}

const IDENTIFIER = /^[A-Za-z0-9_-]{3,256}$/;
const TOKEN = /^[A-Za-z0-9._~-]{1,512}$/;

// Workspace ids, invitation ids, entity ids, producer and challenge ids; the trimmed value or null.
export function readIdentifier(value: string | null | undefined): string | null {
  const trimmed = value?.trim() ?? "";
  return IDENTIFIER.test(trimmed) ? trimmed : null;
}

function readToken(value: string | null | undefined): string | null {
  const trimmed = value?.trim() ?? "";
  return TOKEN.test(trimmed) ? trimmed : null;
}

// A link split into what the grammar looks at.
interface ParsedLink {
  scheme: "tavelo" | "https" | "other";
  // "tavelo:" links: their lower-cased host leads; all parts are percent-decoded.
  segments: string[];
  query: URLSearchParams;
  productOrigin: boolean;
  hasPort: boolean;
  hasCredentials: boolean;
  hasFragment: boolean;
}

function decodeSegments(path: string): string[] {
  // decodeURIComponent throws on a broken escape; the caller then treats the text as no link.
  return path
    .split("/")
    .filter((part) => part !== "")
    .map((part) => decodeURIComponent(part));
}

// "tavelo:" links are split by hand: web engines disagree on the host and path of URLs with a
// scheme of their own (older Chromium keeps "//host" in the path).
function parseTaveloLink(text: string): ParsedLink {
  let rest = text.slice("tavelo:".length);
  const hash = rest.indexOf("#");
  const hasFragment = hash >= 0;
  if (hasFragment) rest = rest.slice(0, hash);
  const mark = rest.indexOf("?");
  const query = new URLSearchParams(mark >= 0 ? rest.slice(mark + 1) : "");
  if (mark >= 0) rest = rest.slice(0, mark);

  let host = "";
  let hasPort = false;
  let hasCredentials = false;
  if (rest.startsWith("//")) {
    const slash = rest.indexOf("/", 2);
    let authority = slash >= 0 ? rest.slice(2, slash) : rest.slice(2);
    rest = slash >= 0 ? rest.slice(slash) : "";
    const at = authority.lastIndexOf("@");
    if (at >= 0) {
      hasCredentials = true;
      authority = authority.slice(at + 1);
    }
    const colon = authority.indexOf(":");
    if (colon >= 0) {
      hasPort = true;
      authority = authority.slice(0, colon);
    }
    host = authority.toLowerCase();
  }
  const segments = decodeSegments(rest);
  if (host !== "") segments.unshift(host);
  return { scheme: "tavelo", segments, query, productOrigin: true, hasPort, hasCredentials, hasFragment };
}

function parseWebLink(text: string, base: string): ParsedLink {
  // A bare path belongs to the product's web site; "//host" is a link to another host.
  const url = text.startsWith("/") ? new URL(text, base) : new URL(text);
  const host = url.hostname.toLowerCase();
  const https = url.protocol === "https:";
  // The URL parser drops port 443 of an https link, so any port left is another one.
  const productOrigin = https && (host === PRODUCT_WEB_DOMAIN || host === `www.${PRODUCT_WEB_DOMAIN}`) && url.port === "";
  return {
    scheme: https ? "https" : "other",
    segments: decodeSegments(url.pathname),
    query: url.searchParams,
    productOrigin,
    hasPort: url.port !== "",
    hasCredentials: url.username !== "" || url.password !== "",
    // An empty fragment leaves only the "#" in the serialised form.
    hasFragment: url.href.includes("#"),
  };
}

function parseLink(text: string): ParsedLink | null {
  try {
    if (/^tavelo:/i.test(text)) return parseTaveloLink(text);
    return parseWebLink(text, `https://${PRODUCT_WEB_DOMAIN}`);
  } catch {
    return null;
  }
}

const is = (segment: string | undefined, ...keywords: string[]) =>
  segment !== undefined && keywords.includes(segment.toLowerCase());

const paramCount = (query: URLSearchParams) => [...query.keys()].length;

function indexOfKeyword(segments: string[], ...keywords: string[]): number {
  return segments.findIndex((segment) => is(segment, ...keywords));
}

function presentFallback(fallback: DeepLinkFallback | undefined): DeepLinkFallback {
  const present: DeepLinkFallback = {};
  if (fallback?.conversationId) present.conversationId = fallback.conversationId;
  if (fallback?.messageId) present.messageId = fallback.messageId;
  if (fallback?.offerId) present.offerId = fallback.offerId;
  return present;
}

function fallbackRequest(fallback: DeepLinkFallback | undefined): NavigationRequest | null {
  const ids = presentFallback(fallback);
  if (Object.keys(ids).length === 0) return null;
  return { id: newRequestId(), section: "chats", ...ids };
}

// Origin, port and credential checks shared by the invitation and workspace forms.
function strictProductOrigin(link: ParsedLink): boolean {
  if (!link.productOrigin || link.hasCredentials || link.hasFragment) return false;
  return link.scheme !== "tavelo" || !link.hasPort;
}

const AREA_WITHOUT_ENTITY: Record<string, WorkspaceArea> = { notifications: "notifications", admin: "admin" };
const AREA_WITH_MESSAGE: Record<string, WorkspaceArea> = { channels: "channel", conversations: "conversation" };
const AREA_WITH_ENTITY: Record<string, WorkspaceArea> = { meetings: "meeting", files: "file", tasks: "task" };

// Segments after `workspace`: the workspace id, then an area and its entity.
function workspaceTarget(rest: string[], query: URLSearchParams): NavigationRequest | null {
  const workspaceId = readIdentifier(rest[0]);
  if (!workspaceId) return null;
  const target = (workspaceArea: WorkspaceArea, extra: Partial<NavigationRequest> = {}): NavigationRequest => ({
    id: newRequestId(),
    section: "workspaces",
    workspaceId,
    workspaceArea,
    ...extra,
  });
  const queryEmpty = paramCount(query) === 0;
  const area = rest[1]?.toLowerCase() ?? "";

  if (rest.length === 1) return queryEmpty ? target("workspace") : null;
  if (rest.length === 2 && Object.hasOwn(AREA_WITHOUT_ENTITY, area)) {
    return queryEmpty ? target(AREA_WITHOUT_ENTITY[area]) : null;
  }
  if (rest.length !== 3) return null;
  const entityId = readIdentifier(rest[2]);
  if (!entityId) return null;
  if (Object.hasOwn(AREA_WITH_ENTITY, area)) {
    return queryEmpty ? target(AREA_WITH_ENTITY[area], { workspaceEntityId: entityId }) : null;
  }
  if (!Object.hasOwn(AREA_WITH_MESSAGE, area)) return null;
  if (queryEmpty) return target(AREA_WITH_MESSAGE[area], { workspaceEntityId: entityId });
  const messages = query.getAll("message");
  if (paramCount(query) !== 1 || messages.length !== 1) return null;
  const messageId = readIdentifier(messages[0]);
  return messageId ? target(AREA_WITH_MESSAGE[area], { workspaceEntityId: entityId, messageId }) : null;
}

function invitation(link: ParsedLink): NavigationRequest | null {
  const { query } = link;
  if (!strictProductOrigin(link) || paramCount(query) !== 2) return null;
  const workspaceIds = query.getAll("workspaceInvitation");
  const invitationIds = query.getAll("invitation");
  if (workspaceIds.length !== 1 || invitationIds.length !== 1) return null;
  const workspaceId = readIdentifier(workspaceIds[0]);
  const invitationId = readIdentifier(invitationIds[0]);
  if (!workspaceId || !invitationId) return null;
  return { id: newRequestId(), section: "chats", workspaceInvitation: { workspaceId, invitationId } };
}

function qrTokenAfter(segments: string[], keyword: string): string | null | undefined {
  const at = indexOfKeyword(segments, keyword);
  if (at < 0) return undefined;
  return readToken(segments[at + 1]);
}

// The QR invitation token in a scanned or pasted text: the segment after `qr-invites` (else
// after `invite`) of a link, or the text itself when it is no link or names neither.
export function readQrToken(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const link = parseLink(trimmed);
  if (!link) return readToken(trimmed);
  const found = qrTokenAfter(link.segments, "qr-invites");
  if (found !== undefined) return found;
  const invite = qrTokenAfter(link.segments, "invite");
  return invite !== undefined ? invite : readToken(trimmed);
}

export function parseDeepLink(text: string, fallback?: DeepLinkFallback): NavigationRequest | null {
  const trimmed = text.trim();
  const link = trimmed === "" ? null : parseLink(trimmed);
  if (!link) return fallbackRequest(fallback);
  const { segments, query } = link;

  if (segments.length === 2 && is(segments[0], "internal") && is(segments[1], "documents") && link.productOrigin) {
    return { id: newRequestId(), section: "library", internalDocuments: true };
  }

  const unprefixed = is(segments[0], "de", "en", "es") ? segments.slice(1) : segments;
  if (
    unprefixed.length === 1 &&
    is(unprefixed[0], "messenger") &&
    (query.has("workspaceInvitation") || query.has("invitation"))
  ) {
    return invitation(link);
  }

  if (is(segments[0], "workspace")) {
    return strictProductOrigin(link) ? workspaceTarget(segments.slice(1), query) : null;
  }

  if (segments.length === 3 && is(segments[0], "producer-link") && paramCount(query) === 0 && link.productOrigin) {
    const producerId = readIdentifier(segments[1]);
    const producerPairingChallengeId = readIdentifier(segments[2]);
    if (producerId && producerPairingChallengeId) {
      return { id: newRequestId(), section: "chats", producerId, producerPairingChallengeId };
    }
  }

  const directoryQrToken = qrTokenAfter(segments, "qr-invites");
  if (directoryQrToken) return { id: newRequestId(), section: "chats", directoryQrToken };

  const ids = presentFallback(fallback);
  const call = indexOfKeyword(segments, "call", "calls");
  if (call >= 0) {
    const next = is(segments[call + 1], "offers") ? segments[call + 2] : segments[call + 1];
    const offerId = next || ids.offerId;
    return { id: newRequestId(), section: "chats", ...ids, ...(offerId ? { offerId } : {}) };
  }

  const conversation = indexOfKeyword(segments, "conversation", "conversations", "chat", "chats");
  if (conversation >= 0) {
    const message = indexOfKeyword(segments, "message", "messages");
    const conversationId = segments[conversation + 1] || ids.conversationId;
    const messageId = (message >= 0 ? segments[message + 1] : undefined) || query.get("messageId") || ids.messageId;
    return {
      id: newRequestId(),
      section: "chats",
      ...(conversationId ? { conversationId } : {}),
      ...(messageId ? { messageId } : {}),
      ...(ids.offerId ? { offerId: ids.offerId } : {}),
    };
  }

  return fallbackRequest(fallback);
}

// A queued notification activation (a clicked notification's payload plus `activation`).
export function navigationFromPushEvent(event: unknown): NavigationRequest | null {
  if (typeof event !== "object" || event === null) return null;
  const fields = event as Record<string, unknown>;
  const activation = typeof fields.activation === "string" ? fields.activation.trim().toLowerCase() : "";
  if (activation !== "clicked") return null;
  const link = fields.deepLink ?? fields.deeplink;
  const id = (value: unknown) => (typeof value === "string" && value.trim() !== "" ? value.trim() : undefined);
  return parseDeepLink(typeof link === "string" ? link : "", {
    conversationId: id(fields.conversationId),
    messageId: id(fields.messageId),
    offerId: id(fields.offerId),
  });
}
