import { mergeById } from "../../shared/chat/mergeById";
import type { MediaKind } from "../../shared/media/MediaElement";
import type { ConversationSummary, ListPage, MediaItem, MessageView } from "../../shared/personalApi/records";

export type { MediaKind };

export type ConversationFilter = "all" | "unread" | "online" | "archived";

export const CONVERSATION_PAGE_SIZE = 30;
export const MESSAGE_PAGE_SIZE = 50;

// Server times are ISO texts; the service sorts them as text, so the view does too.
export function compareMessages(a: MessageView, b: MessageView): number {
  return (a.sentAtUtc || "").localeCompare(b.sentAtUtc || "");
}

export function mergeMessages(current: readonly MessageView[], incoming: readonly MessageView[]): MessageView[] {
  return mergeById(current, incoming, { id: (message) => message.id, compare: compareMessages });
}

// The list after a reconciling reload of the newest pages. When those pages are the whole
// conversation they replace the list, so messages deleted on the server vanish. Otherwise only
// the range they cover can be judged: messages older than their oldest one stay, because new
// arrivals may have pushed them past the pages that were read, and nothing else would bring
// them back.
export function reconcileMessages(
  current: readonly MessageView[],
  fetched: readonly MessageView[],
  complete: boolean,
): MessageView[] {
  if (complete) return mergeMessages([], fetched);
  if (fetched.length === 0) return mergeMessages(current, fetched);
  const oldest = fetched.reduce((a, b) => (compareMessages(b, a) < 0 ? b : a));
  return mergeMessages(
    current.filter((message) => compareMessages(message, oldest) < 0),
    fetched,
  );
}

export function mergeConversations(
  current: readonly ConversationSummary[],
  incoming: readonly ConversationSummary[],
): ConversationSummary[] {
  return mergeById(current, incoming, { id: (conversation) => conversation.id });
}

// Page to read for older messages after this one, 0 when there is none. A `nextPage` that does
// not move past the page would read the same page again.
export function olderPageAfter(page: ListPage<MessageView>): number {
  return page.hasMore && page.nextPage !== null && page.nextPage > page.page ? page.nextPage : 0;
}

export function matchesConversation(conversation: ConversationSummary, query: string, languageTag: string): boolean {
  const needle = query.trim().toLocaleLowerCase(languageTag);
  if (!needle) return true;
  return `${conversation.displayName} ${conversation.preview}`.toLocaleLowerCase(languageTag).includes(needle);
}

export function matchesMessage(message: MessageView, query: string, languageTag: string): boolean {
  const needle = query.trim().toLocaleLowerCase(languageTag);
  if (!needle) return true;
  const haystack = [message.body, message.senderName, ...message.media.map((media) => media.title)].join(" ");
  return haystack.toLocaleLowerCase(languageTag).includes(needle);
}


export function mediaKindOf(media: MediaItem): MediaKind {
  const type = media.type.toLowerCase();
  if (type.includes("memo") || type.includes("audio")) return "audio";
  if (type.includes("video")) return "video";
  return "image";
}

export function previewPictureOf(media: MediaItem): string {
  if (!media.exists) return "";
  if (media.locked) return media.blurredThumbnailUrl;
  if (media.thumbnailUrl) return media.thumbnailUrl;
  return mediaKindOf(media) === "image" ? media.url : "";
}

export interface SharedMediaItem {
  key: string;
  message: MessageView;
  media: MediaItem;
}

export function isOutboxEntry(message: MessageView): boolean {
  return message.id.startsWith("local-") || message.deliveryStatus !== "sent";
}

// Newest first; items of one message keep their order.
export function sharedMediaOf(messages: readonly MessageView[]): SharedMediaItem[] {
  const seen = new Set<string>();
  const collected: SharedMediaItem[] = [];
  for (const message of messages) {
    if (message.isDeleted || isOutboxEntry(message)) continue;
    for (const media of message.media) {
      if (!media.id || !media.exists) continue;
      const key = JSON.stringify([message.id, media.id]);
      if (seen.has(key)) continue;
      seen.add(key);
      collected.push({ key, message, media });
    }
  }
  collected.reverse();
  // Array.prototype.sort is stable.
  return collected.sort((a, b) => (b.message.sentAtUtc || "").localeCompare(a.message.sentAtUtc || ""));
}

export function repliedSenderName(message: MessageView, userId: string | undefined, pseudo: string | undefined): string {
  const reply = message.replyTo;
  if (!reply) return "";
  const mine = reply.senderUserId.trim().toLowerCase();
  if (mine && userId && mine === userId.trim().toLowerCase() && pseudo) return pseudo.replace(/^@/, "");
  return reply.senderName || "Nachricht";
}

const ENDED_CALL_STATES = new Set(["ended", "rejected", "declined", "timeout", "failed", "expired"]);

export function isEndedCallState(state: unknown): boolean {
  return typeof state === "string" && ENDED_CALL_STATES.has(state.toLowerCase());
}

export interface ResolvedOffer {
  offer: Record<string, unknown>;
  producerId?: string;
}

interface OfferDelegation {
  producerId: string;
  permissions: { canReadMessages: boolean; canAcceptCalls: boolean };
}

// An offer may belong to a messaging profile the user acts for; those are asked first, in
// order, then the user's own account. The failure kept is the last profile's, if any was asked.
export async function resolveCallOffer(
  getCallOffer: (offerId: string, producerId?: string) => Promise<Record<string, unknown>>,
  offerId: string,
  delegations: readonly OfferDelegation[],
): Promise<ResolvedOffer> {
  let delegatedFailure: { reason: unknown } | null = null;
  for (const delegation of delegations) {
    if (!delegation.permissions.canReadMessages || !delegation.permissions.canAcceptCalls) continue;
    try {
      return { offer: await getCallOffer(offerId, delegation.producerId), producerId: delegation.producerId };
    } catch (failure) {
      delegatedFailure = { reason: failure };
    }
  }
  try {
    return { offer: await getCallOffer(offerId) };
  } catch (failure) {
    throw delegatedFailure ? delegatedFailure.reason : failure;
  }
}

// The conversation of a call offer that is not in the list: the other party's side of it.
export function conversationFromOffer(offer: Record<string, unknown>, userId: string): ConversationSummary {
  const party = (value: unknown) => (typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {});
  const str = (value: unknown) => (typeof value === "string" ? value : "");
  const initiator = party(offer.initiator);
  const other = str(initiator.id) === userId ? party(offer.recipient) : initiator;
  const metadata = party(offer.metadata);
  const producer = str(other.type).toLowerCase().includes("producer");
  return {
    id: str(metadata.conversationId),
    displayName: str(other.displayName) || str(other.pseudo) || "Tavelo Kontakt",
    avatarUrl: str(other.avatarUrl),
    preview: "Anruf",
    timestamp: "Jetzt",
    unread: 0,
    group: "Heute",
    presence: "online",
    muted: false,
    blocked: false,
    archived: false,
    producerId: producer ? str(other.id) : undefined,
    producerPseudo: str(other.pseudo),
    supportsAudioCalls: true,
    supportsVideoCalls: str(offer.mode).toLowerCase().includes("video"),
  };
}
