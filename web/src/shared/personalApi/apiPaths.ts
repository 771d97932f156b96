// The service paths of the mobile API; every id is one URL-encoded path segment.
const seg = encodeURIComponent;
const M = "/api/mobile";

export interface PageQuery {
  page: number;
  pageSize: number;
}

function query(params: Record<string, string | number>): string {
  return new URLSearchParams(Object.entries(params).map(([key, value]) => [key, String(value)])).toString();
}

export const ApiPaths = {
  // Conversations and messages
  conversations: (filter: string, { page, pageSize }: PageQuery) =>
    `${M}/messenger/conversations?${query({ filter, page, pageSize })}`,
  conversationMessages: (conversationId: string, paging?: PageQuery) =>
    `${M}/messenger/conversations/${seg(conversationId)}` + (paging ? `?${query({ ...paging })}` : ""),
  startConversation: () => `${M}/messenger/conversations/start`,
  sendMessage: (conversationId: string) => `${M}/messenger/conversations/${seg(conversationId)}/messages`,
  conversationArchive: (conversationId: string) => `${M}/messenger/conversations/${seg(conversationId)}/archive`,
  message: (messageId: string) => `${M}/messenger/messages/${seg(messageId)}`,
  messageForEveryone: (messageId: string) => `${M}/messenger/messages/${seg(messageId)}/everyone`,
  messageReactions: (messageId: string, reaction: string) =>
    `${M}/messenger/messages/${seg(messageId)}/reactions?action=${seg(reaction)}`,
  buyMessageMedia: (messageId: string) => `${M}/messenger/messages/${seg(messageId)}/buy-media`,
  markMessageRead: (messageId: string) => `${M}/messenger/messages/${seg(messageId)}/read`,
  producerMute: (producerId: string) => `${M}/messenger/mutes/${seg(producerId)}`,
  producerBlock: (producerId: string) => `${M}/messenger/blacklist/${seg(producerId)}`,
  messengerReports: () => `${M}/messenger/reports`,
  messengerImageUpload: () => `${M}/messenger/uploads/images`,
  messengerImage: (imageId: string) => `${M}/messenger/uploads/images/${seg(imageId)}`,
  messengerMemos: () => `${M}/messenger/memos`,
  messengerMemo: (memoId: string) => `${M}/messenger/memos/${seg(memoId)}`,
  messengerMemoContent: (memoId: string) => `${M}/messenger/memos/${seg(memoId)}/content`,

  // Directory and QR invitations
  directoryResolve: () => `${M}/directory/resolve`,
  directoryInvites: () => `${M}/directory/invites`,
  directoryQrInvites: () => `${M}/directory/qr-invites`,
  directoryQrInvite: (token: string) => `${M}/directory/qr-invites/${seg(token)}`,
  directoryQrAccept: (token: string) => `${M}/directory/qr-invites/${seg(token)}/accept`,

  // Account
  account: () => `${M}/account`,
  accountPseudo: () => `${M}/account/pseudo`,
  accountEmail: () => `${M}/account/email`,
  accountAvatar: () => `${M}/account/avatar`,
  accountPassword: () => `${M}/account/password`,
  accountPreferences: () => `${M}/account/preferences`,
  accountNotificationPhone: () => `${M}/account/notification-phone`,
  accountMethods: () => `${M}/account/methods`,
  accountEmailStart: () => `${M}/account/methods/email/start`,
  accountEmailVerify: () => `${M}/account/methods/email/verify`,
  accountPhoneStart: () => `${M}/account/methods/phone/start`,
  accountPhoneVerify: () => `${M}/account/methods/phone/verify`,
  producerPairingRedeem: (producerId: string, challengeId: string) =>
    `${M}/producer-delegations/pairing-challenges/${seg(producerId)}/${seg(challengeId)}/redeem`,

  // Notifications and calls
  notifications: () => `${M}/notifications`,
  notificationRead: (notificationId: string) => `${M}/notifications/${seg(notificationId)}/read`,
  callOffers: () => `${M}/calls/offers`,
  callOffer: (offerId: string) => `${M}/calls/offers/${seg(offerId)}`,
  callRuntime: (offerId: string) => `${M}/calls/offers/${seg(offerId)}/runtime-config`,
  // The action is one of the service's fixed words and goes in as it is.
  callAction: (offerId: string, action: string) => `${M}/calls/offers/${seg(offerId)}/${action}`,

  // Channels
  channels: () => `${M}/channels`,
  channel: (channelId: string) => `${M}/channels/${seg(channelId)}`,
  channelContacts: (channelId: string) => `${M}/channels/${seg(channelId)}/contacts`,
  channelAccess: (channelId: string) => `${M}/channels/${seg(channelId)}/access`,
  channelPublishing: (channelId: string) => `${M}/channels/${seg(channelId)}/publishing`,
  channelAssetUploadPlan: (channelId: string) => `${M}/channels/${seg(channelId)}/assets/upload-plan`,
  channelAssetConfirm: (channelId: string, assetId: string) =>
    `${M}/channels/${seg(channelId)}/assets/${seg(assetId)}/confirm`,
  channelPosts: (ownerUserId: string, channelId: string) => `${M}/channels/${seg(ownerUserId)}/${seg(channelId)}/posts`,
  createChannelPost: (channelId: string) => `${M}/channels/${seg(channelId)}/posts`,
  materializeLibraryItem: (itemId: string, channelId: string) =>
    `${M}/library/items/${seg(itemId)}/channels/${seg(channelId)}`,

  // Library
  library: () => `${M}/library`,
  libraryFolders: () => `${M}/library/folders`,
  libraryFolder: (folderId: string) => `${M}/library/folders/${seg(folderId)}`,
  libraryItem: (itemId: string) => `${M}/library/items/${seg(itemId)}`,
  libraryItemSync: (connectorId: string) => `${M}/library/connectors/${seg(connectorId)}/sync`,
  libraryShareChat: (itemId: string) => `${M}/library/items/${seg(itemId)}/chat`,
  libraryUploadPlan: () => `${M}/library/items/upload-plan`,
  libraryConfirm: (itemId: string) => `${M}/library/items/${seg(itemId)}/confirm`,
} as const;

// Where the call receiver reports itself; a fixed path outside the table.
export const CALL_RECEIVER_PATH = `${M}/calls/receiver`;

// The messenger-call service's paths, reached through the delegated proxy.
export const DelegatedCallPaths = {
  offers: () => "/api/messenger-calls/offers",
  // The suffix ("runtime-config" or an action) goes in as passed.
  offer: (offerId: string, suffix?: string) =>
    `/api/messenger-calls/offers/${seg(offerId)}` + (suffix ? `/${suffix}` : ""),
} as const;
