// Records the client passes between the native commands and the screens.

// A file staged behind an upload token by a picker or the clipboard.
export interface StagedFile {
  uploadToken: string;
  fileName: string;
  contentType: string;
  sizeBytes: number;
  sha256: string;
}

export interface ProfileRecord {
  displayName: string;
  pseudo: string;
  avatarUrl: string;
  email: string;
  primaryPhoneNumber: string;
  requiresProfileCompletion: boolean;
}

export interface LinkedAuthMethod {
  provider: string;
  value: string;
  label?: string;
  primary?: boolean;
}

export interface AccountSummary {
  userId?: string;
  avatarUrl: string;
  linkedAuthMethods: LinkedAuthMethod[];
  passwordNeedsToBeChanged?: boolean;
  newsletterEnabled?: boolean;
  missingYouEnabled?: boolean;
  notificationPhoneNumber?: string;
  [field: string]: unknown;
}

export interface DeletionStatus {
  status?: string;
  message?: string;
  operationId?: string;
  completionBlockers?: string[];
  [field: string]: unknown;
}

export interface NativePushRegistrationResult {
  status: "registered" | "permission-denied" | "failed" | "unsupported" | string;
  provider: string;
  platform: string;
  notificationsAuthorized: boolean;
  message: string;
}

export interface NativePushPreferences {
  messagePreviewEnabled: boolean;
}

// The service's answer to a change: its `message` is shown when present.
export interface ServiceAnswer {
  success?: boolean;
  message?: string;
  [field: string]: unknown;
}

export type JsonObject = Record<string, unknown>;

// View records the client turns the service JSON into.

export interface MediaItem {
  id: string;
  type: string;
  title: string;
  thumbnailUrl: string;
  blurredThumbnailUrl: string;
  url: string;
  aspectRatio?: number;
  durationSeconds?: number;
  transcript: string;
  priceCoinCents?: number;
  locked: boolean;
  exists: boolean;
}

// "Heute" and "Diese Woche" are keys; the chat list translates them.
export type ConversationGroup = "Heute" | "Diese Woche";

export interface ConversationSummary {
  id: string;
  displayName: string;
  avatarUrl: string;
  preview: string;
  timestamp: string;
  unread: number;
  group: ConversationGroup;
  presence: "online" | "offline";
  muted: boolean;
  blocked: boolean;
  archived: boolean;
  producerId?: string;
  producerPseudo?: string;
  counterpartId?: string;
  counterpartType?: string;
  supportsAudioCalls?: boolean;
  supportsVideoCalls?: boolean;
}

export interface MessageReply {
  messageId: string;
  senderUserId: string;
  senderName: string;
  body: string;
  sentAtUtc: string;
}

export interface CommercialContent {
  paid: boolean;
  label: string;
  priceAmount?: number;
  priceUnit: string;
  priceText: string;
  accessState: string;
  canPurchase: boolean;
}

export interface MessageAttachment {
  name: string;
  kind: "image" | "video" | "file";
  meta: string;
}

export interface MessageView {
  id: string;
  conversationId: string;
  clientMessageId?: string;
  direction: "incoming" | "outgoing";
  body: string;
  timestamp: string;
  sentAtUtc: string;
  // Server messages are "sent"; outbox entries are "sending" or "failed".
  deliveryStatus: "sent" | "sending" | "failed";
  deliveryError?: string;
  senderName: string;
  isRead: boolean;
  isDeleted: boolean;
  isEdited: boolean;
  canEdit: boolean;
  canDeleteForEveryone: boolean;
  reactions: string[];
  replyTo?: MessageReply;
  media: MediaItem[];
  commercialContent?: CommercialContent;
  attachment?: MessageAttachment;
}

export interface ListPage<T> {
  items: T[];
  page: number;
  pageSize: number;
  hasMore: boolean;
  nextPage: number | null;
}

export type PublishingTarget = "timeline" | "telegram";

export interface ChannelSummary {
  id: string;
  name: string;
  description: string;
  imageUrl: string;
  members: string;
  owned: boolean;
  linkedSenderAccount?: string;
  publishingProfileId?: string;
  ownerUserId: string;
  publishingTargets?: PublishingTarget[];
  coverAssetId: string;
}

// "Geplant", "Veröffentlicht" and "Nicht gesendet" are keys the channel screen translates.
export type DestinationState = "Geplant" | "Veröffentlicht" | "Nicht gesendet";

export interface ChannelPost {
  id: string;
  channelId: string;
  body: string;
  timestamp: string;
  mediaUrl: string;
  destinations: { tavelo: DestinationState; timeline: DestinationState; telegram: DestinationState };
}

// "Verfügbar" and "Wird verarbeitet" are keys the screens compare with.
export type LibraryItemStatus = "Verfügbar" | "Wird verarbeitet";

export interface LibraryItem {
  id: string;
  name: string;
  kind: "image" | "video";
  url: string;
  mediaUrl: string;
  size: string;
  uploadedAt: string;
  duration?: string;
  status: LibraryItemStatus;
  folders: string[];
  usedInChats: number;
  usedInChannels: number;
  folderId?: string;
  sourceType?: string;
  producerId?: string;
}

export interface LibraryFolder {
  id: string;
  parentId?: string;
  name: string;
  synchronized: boolean;
  profileId?: string;
}

export interface LibraryConnector {
  profileId: string;
  displayName: string;
  avatarUrl: string;
  itemCount: number;
}

export interface LibrarySnapshot {
  items: LibraryItem[];
  folders: LibraryFolder[];
  connectors: LibraryConnector[];
}

// Inputs of the client's operations.

// A staged file, or a browser file the client stages itself.
export interface UploadInput extends Partial<StagedFile> {
  file?: File;
}

export interface LibraryUploadInput extends UploadInput {
  folderId?: string;
  name?: string;
}

export interface UploadedAttachment {
  id: string;
  kind: "image" | "memo";
  media: MediaItem;
}

export interface MemoUploadRequest {
  memoId: string;
  fileName: string;
  contentType: string;
  dataBase64: string;
}

export interface ConversationTarget {
  targetType: string;
  targetId: string;
}

export interface OutgoingMessage {
  conversationId: string;
  producerId?: string;
  clientMessageId?: string;
  messageText: string;
  replyToMessageId?: string;
  imageIds?: string[];
  memoIds?: string[];
  videoIds?: string[];
  libraryItemIds?: string[];
  // Shown with the sent message until the service's own copy arrives.
  media?: MediaItem[];
}

export interface NewChannelPost {
  channelId: string;
  body: string;
  mediaId?: string;
  assetIds?: string[];
}
