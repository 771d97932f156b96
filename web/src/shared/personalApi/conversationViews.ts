import {
  count,
  firstText,
  isObject,
  localTimeOfDay,
  objects,
  optionalBoolean,
  optionalNumber,
  optionalText,
  text,
  timestampOf,
} from "./fields";
import { cutText } from "../longText";
import type {
  CommercialContent,
  ConversationGroup,
  ConversationSummary,
  JsonObject,
  MediaItem,
  MessageAttachment,
  MessageView,
} from "./records";

const DAY_MS = 86_400_000;

export function toMediaItem(media: JsonObject): MediaItem {
  return {
    id: text(media.mediaId),
    type: text(media.type),
    title: text(media.title),
    thumbnailUrl: text(media.thumbnailUrl),
    blurredThumbnailUrl: text(media.blurredThumbnailUrl),
    url: text(media.mediaUrl),
    aspectRatio: optionalNumber(media.aspectRatio),
    durationSeconds: optionalNumber(media.durationSeconds),
    transcript: text(media.transcript),
    priceCoinCents: optionalNumber(media.priceCoinCents),
    locked: media.isLocked === true,
    // An item the service does not mark as gone is there.
    exists: media.exists !== false,
  };
}

function groupOf(lastSendUtc: unknown, now: number): ConversationGroup {
  const sent = timestampOf(lastSendUtc);
  return sent !== null && now - sent < DAY_MS ? "Heute" : "Diese Woche";
}

export function toConversationSummary(conversation: JsonObject, now = Date.now()): ConversationSummary {
  return {
    id: text(conversation.conversationId),
    // Shown on one line in the rail, the header and every message row's name.
    displayName: cutText(
      firstText([conversation.counterpartDisplayName, conversation.producerPseudo, conversation.counterpartHandle], "Unterhaltung"),
    ),
    avatarUrl: text(conversation.previewImageUrl),
    preview: cutText(text(conversation.lastConversationInfo)),
    timestamp: localTimeOfDay(conversation.lastSendUtc),
    unread: count(conversation.unreadFromQuessam) + count(conversation.unreadFromSystem),
    group: groupOf(conversation.lastSendUtc, now),
    presence: conversation.isOnline === true ? "online" : "offline",
    muted: conversation.isMuted === true,
    blocked: conversation.isBlocked === true,
    archived: conversation.isArchived === true,
    producerId: optionalText(conversation.producerId),
    producerPseudo: optionalText(conversation.producerPseudo),
    counterpartId: optionalText(conversation.counterpartId),
    counterpartType: optionalText(conversation.counterpartType),
    supportsAudioCalls: optionalBoolean(conversation.supportsAudioCalls),
    supportsVideoCalls: optionalBoolean(conversation.supportsVideoCalls),
  };
}

export function attachmentOf(media: MediaItem): MessageAttachment {
  const type = media.type;
  const kind = type === "video" ? "video" : type.includes("memo") || type.includes("audio") ? "file" : "image";
  return { name: media.title || "Medium", kind, meta: type };
}

function commercialContentOf(content: JsonObject): CommercialContent {
  return {
    paid: content.isPaidContent === true,
    label: text(content.label),
    priceAmount: optionalNumber(content.priceAmount),
    priceUnit: text(content.priceUnit),
    priceText: text(content.priceText),
    accessState: text(content.accessState),
    canPurchase: content.canPurchase === true,
  };
}

// A message of the user's own, as the list shows it before the service's copy is read back.
export function ownMessageView(
  id: string,
  conversationId: string,
  body: string,
  sentAtUtc: string,
  deliveryStatus: MessageView["deliveryStatus"],
  media: MediaItem[],
): MessageView {
  return {
    id,
    conversationId,
    direction: "outgoing",
    body,
    timestamp: localTimeOfDay(sentAtUtc),
    sentAtUtc,
    deliveryStatus,
    senderName: "",
    isRead: false,
    isDeleted: false,
    isEdited: false,
    canEdit: false,
    canDeleteForEveryone: false,
    reactions: [],
    media,
  };
}

export function toMessageView(message: JsonObject): MessageView {
  const media = [...objects(message.freeMedia), ...objects(message.payMedia)].map(toMediaItem);
  const reply = message.replyToMessage;
  const view: MessageView = {
    id: text(message.messageId),
    conversationId: text(message.conversationId),
    direction: message.isOutgoing === true ? "outgoing" : "incoming",
    body: text(message.messageText),
    timestamp: localTimeOfDay(message.sendTimestampUtc),
    sentAtUtc: text(message.sendTimestampUtc),
    deliveryStatus: "sent",
    senderName: text(message.senderPseudo),
    isRead: message.isRead === true,
    isDeleted: message.isDeleted === true,
    isEdited: message.isEdited === true,
    canEdit: message.canEdit === true,
    canDeleteForEveryone: message.canDeleteForEveryone === true,
    reactions: Array.isArray(message.receiverReactions)
      ? message.receiverReactions.filter((reaction): reaction is string => typeof reaction === "string")
      : [],
    media,
  };
  if (isObject(reply)) {
    view.replyTo = {
      messageId: text(reply.messageId),
      senderUserId: text(reply.senderUserId),
      senderName: text(reply.senderPseudo),
      body: text(reply.messageText),
      sentAtUtc: text(reply.sendTimestampUtc),
    };
  }
  // The idempotency key the message was sent with, where the service lists it: an outbox
  // entry with the same key has arrived.
  if (typeof message.clientMessageId === "string" && message.clientMessageId) view.clientMessageId = message.clientMessageId;
  if (isObject(message.commercialContent)) view.commercialContent = commercialContentOf(message.commercialContent);
  if (media.length > 0) view.attachment = attachmentOf(media[0]);
  return view;
}
