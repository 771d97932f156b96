// What is handed to the system: the native side refuses a notification whose link, title or
// body breaks its limits, so each is made to fit (or the item skipped) before it is sent.
import { invokeCommand } from "../../shared/bridge";
import { localiseNotificationTitle } from "../notifications/notificationTitles";
import type { WorkspaceNotificationItem } from "../notifications/notificationRecords";
import { splitWorkspaceLink } from "./workspaceLink";

export const TITLE_CODE_POINTS = 256;
// The native limits, in UTF-8 bytes.
export const BODY_BYTES = 4096;
const ID_BYTES = 256;
const LINK_BYTES = 2048;

export interface NativeWorkspaceNotification {
  notificationId: string;
  title: string;
  body: string;
  deepLink: string;
}

const IDENTIFIER = /^[A-Za-z0-9_-]+$/;
const LINK_AREAS = ["channels", "conversations", "meetings", "files", "tasks", "notifications"];
const hasControl = (text: string) => Array.from(text).some((c) => c.charCodeAt(0) < 0x20 || c.charCodeAt(0) === 0x7f);
const encoder = new TextEncoder();
const byteLength = (text: string) => encoder.encode(text).length;

// The native route check of a workspace link: tavelo://workspace/{ws}/{area}[/{id}][?message={id}].
export function isNativeWorkspaceLink(link: string): boolean {
  if (byteLength(link) > LINK_BYTES) return false;
  const parts = splitWorkspaceLink(link);
  if (!parts || parts.hasFragment || !parts.segments.every((segment) => IDENTIFIER.test(segment))) return false;
  const area = parts.segments[1];
  if (!LINK_AREAS.includes(area) || parts.segments.length !== (area === "notifications" ? 2 : 3)) return false;
  const pairs = [...parts.query.entries()];
  if (pairs.length > 1) return false;
  return pairs.every(([name, value]) => name === "message" && IDENTIFIER.test(value) && (area === "channels" || area === "conversations"));
}

// Cuts to whole code points, never splitting a character.
export function cutCodePoints(text: string, limit: number): string {
  const points = Array.from(text);
  return points.length <= limit ? text : points.slice(0, limit).join("");
}

export function cutUtf8(text: string, limit: number): string {
  if (byteLength(text) <= limit) return text;
  let bytes = 0;
  let cut = "";
  for (const point of text) {
    bytes += byteLength(point);
    if (bytes > limit) break;
    cut += point;
  }
  return cut;
}

const withoutNul = (text: string) => text.split(String.fromCharCode(0)).join("");

export function notificationTitle(item: Pick<WorkspaceNotificationItem, "kind" | "title">, languageTag: string, workspaceName?: string): string {
  const title = localiseNotificationTitle(item, languageTag);
  return cutCodePoints(withoutNul(workspaceName ? `${workspaceName} · ${title}` : title), TITLE_CODE_POINTS);
}

// The notification to show, or null when the native side would refuse it whatever is cut.
export function nativeNotificationFor(
  item: WorkspaceNotificationItem,
  languageTag: string,
  workspaceName?: string,
): NativeWorkspaceNotification | null {
  const { notificationId, deepLink } = item;
  if (typeof notificationId !== "string" || notificationId === "" || byteLength(notificationId) > ID_BYTES || hasControl(notificationId)) {
    return null;
  }
  if (typeof deepLink !== "string" || deepLink === "" || !isNativeWorkspaceLink(deepLink)) return null;
  return {
    notificationId,
    title: notificationTitle(item, languageTag, workspaceName),
    body: cutUtf8(withoutNul(typeof item.body === "string" ? item.body : ""), BODY_BYTES),
    deepLink,
  };
}

export async function showWorkspaceNotification(notification: NativeWorkspaceNotification): Promise<void> {
  await invokeCommand("tavelo_workspace_notify", { notification });
}
