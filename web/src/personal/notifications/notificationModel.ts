import { isObject, text, timestampOf } from "../../shared/personalApi/fields";
import type { JsonObject } from "../../shared/personalApi/records";

export interface PersonalNotification {
  notificationId: string;
  type: string;
  title: string;
  body: string;
  isRead: boolean;
  offerId: string;
  callState: string;
  callExpiresAtUtc: string;
  deepLink: string;
  conversationId: string;
  messageId: string;
  producerPseudo: string;
  eventTimestampUtc: string;
  insertTimestampUtc: string;
}

export function readNotifications(value: unknown): PersonalNotification[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isObject).map((item: JsonObject) => ({
    notificationId: text(item.notificationId),
    type: text(item.type),
    title: text(item.title),
    body: text(item.body),
    isRead: item.isRead === true,
    offerId: text(item.offerId),
    callState: text(item.callState),
    callExpiresAtUtc: text(item.callExpiresAtUtc),
    deepLink: text(item.deepLink),
    conversationId: text(item.conversationId),
    messageId: text(item.messageId),
    producerPseudo: text(item.producerPseudo),
    eventTimestampUtc: text(item.eventTimestampUtc),
    insertTimestampUtc: text(item.insertTimestampUtc),
  }));
}

export const isCallNotification = (item: PersonalNotification) => item.type.toLowerCase().includes("call");
export const isVideoNotification = (item: PersonalNotification) => item.type.toLowerCase().includes("video");

export function isPendingCall(item: PersonalNotification, now: number): boolean {
  if (item.isRead || item.offerId === "" || !isCallNotification(item)) return false;
  if (item.callState.trim().toLowerCase() !== "pending") return false;
  const expires = item.callExpiresAtUtc === "" ? null : timestampOf(item.callExpiresAtUtc);
  return expires !== null && expires > now;
}

// The call that prompts: the first pending one in list order that was not put off.
export function promptingCall(
  items: PersonalNotification[],
  postponed: ReadonlySet<string>,
  now: number,
): PersonalNotification | null {
  return items.find((item) => isPendingCall(item, now) && !postponed.has(item.offerId)) ?? null;
}

// A native error text as it arrives; an error object as its name and message.
export function failureText(failure: unknown): string {
  if (failure instanceof Error) return `${failure.name}: ${failure.message}`;
  return String(failure);
}
