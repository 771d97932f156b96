// The service paths of the mobile API; every id is one URL-encoded path segment.
const seg = encodeURIComponent;

export const ApiPaths = {
  account: () => "/api/mobile/account",
  accountPseudo: () => "/api/mobile/account/pseudo",
  accountEmail: () => "/api/mobile/account/email",
  accountAvatar: () => "/api/mobile/account/avatar",
  accountPassword: () => "/api/mobile/account/password",
  accountPreferences: () => "/api/mobile/account/preferences",
  accountNotificationPhone: () => "/api/mobile/account/notification-phone",
  accountMethods: () => "/api/mobile/account/methods",
  accountEmailStart: () => "/api/mobile/account/methods/email/start",
  accountEmailVerify: () => "/api/mobile/account/methods/email/verify",
  accountPhoneStart: () => "/api/mobile/account/methods/phone/start",
  accountPhoneVerify: () => "/api/mobile/account/methods/phone/verify",
  producerPairingRedeem: (producerId: string, challengeId: string) =>
    `/api/mobile/producer-delegations/pairing-challenges/${seg(producerId)}/${seg(challengeId)}/redeem`,
  messengerImage: (imageId: string) => `/api/mobile/messenger/uploads/images/${seg(imageId)}`,
} as const;
