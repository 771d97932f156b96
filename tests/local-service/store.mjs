// What the local service knows: the scriptable data (account, delegations, devices, ...) and
// the sessions and codes it has handed out. Secrets never leave this module except to the
// client they were issued to.
import { createHash, randomBytes, timingSafeEqual } from 'node:crypto';

export function defaultData() {
  return {
    account: {
      userId: 'local-user-1',
      pseudo: 'mara.lindqvist',
      email: 'mara@example.test',
      avatarUrl: '',
      primaryPhoneNumber: '',
      requiresProfileCompletion: false,
      linkedAuthMethods: [{ provider: 'email', value: 'mara@example.test', label: 'mara@example.test', primary: true }],
      passwordNeedsToBeChanged: false,
      newsletterEnabled: false,
      missingYouEnabled: true,
      notificationPhoneNumber: '',
    },
    // Further people who can sign in here, so two windows can write and call each other, each
    // with their own side of their conversations (routes/personalViews.mjs). Jonas Berg is the
    // counterpart of the sample conversation; `producerId` names his messaging profile.
    localUsers: [
      { userId: 'local-user-2', pseudo: 'jonas.berg', displayName: 'Jonas Berg', email: 'jonas@example.test', producerId: 'producer-local-2' },
    ],
    delegations: [
      {
        producerId: 'producer-local-1',
        producerPseudo: 'Studio Lindqvist',
        delegationEnabled: true,
        status: 'active',
        permissions: {
          canReadMessages: true,
          canSendMessages: true,
          canUploadMedia: true,
          canStartCalls: true,
          canAcceptCalls: true,
          canPublishTelegramVip: false,
          canPublishTimeline: true,
        },
      },
    ],
    // Pairing challenges that a redeem accepts: {producerId, challengeId, producerPseudo}.
    pairingChallenges: [],
    // Devices by installation: {installationId, pushEnabled, messagePreviewEnabled}.
    devices: [],
    // What a deletion request and its status read answer.
    deletion: { status: 'pending', message: 'Die Kontolöschung wurde angenommen.', completionBlockers: [] },
    accessTokenLifetimeSeconds: 3600,
    // The code that verifies a new e-mail address or phone number.
    verificationCode: '123456',
    // Calls: lifetimes of the call-control and media tokens, how long a call rings, and whether
    // renewing either token is refused (so a call runs into its tokens' expiry).
    calls: { controlTokenLifetimeSeconds: 600, mediaTokenLifetimeSeconds: 600, ringTimeoutSeconds: 60, refuseRenewals: false },
    // Call offers of the mobile API, each with the call-control ids of its call.
    callOffers: [],
    // Personal notifications, each with the `recipientUserId` it is shown to.
    personalNotifications: [],
    // The last call receiver report per user: {sessionId, sequence, active, reportedAtUtc}.
    callReceivers: {},
  };
}

export const randomToken = (bytes = 32) => randomBytes(bytes).toString('base64url');
export const sha256Base64Url = (text) => createHash('sha256').update(text).digest('base64url');

export function sameSecret(a, b) {
  const x = Buffer.from(String(a));
  const y = Buffer.from(String(b));
  return x.length === y.length && timingSafeEqual(x, y);
}

export class Store {
  constructor(data = defaultData()) {
    this.reset(data);
  }

  reset(data = defaultData()) {
    this.data = structuredClone(data);
    this.codes = new Map(); // code -> {codeChallenge, redirectUri, installationId, expiresAt}
    this.sessions = new Map(); // access token -> {refreshToken, installationId, expiresAt}
    this.refreshTokens = new Map(); // refresh token -> {installationId, userId}
    this.deletions = new Map(); // operation id -> {receiptSecret}
    this.log = [];
  }

  // Replaces the given top-level keys; the others stay.
  replace(partial) {
    for (const [key, value] of Object.entries(partial)) {
      if (!(key in this.data)) throw new Error(`unknown state key \`${key}\``);
      this.data[key] = structuredClone(value);
    }
  }

  // The people who can sign in: the account first, then the further local users.
  users() {
    const { userId, pseudo, email } = this.data.account;
    const displayName = this.data.account.displayName ?? 'Mara Lindqvist';
    return [{ userId, pseudo, email, displayName }, ...(this.data.localUsers ?? [])];
  }

  user(userId) {
    return this.users().find((user) => user.userId === userId) ?? null;
  }

  session(userId = this.data.account.userId) {
    const { pseudo, email } = this.user(userId) ?? this.data.account;
    return { userId, pseudo, email };
  }

  // The call settings, where a scripted `calls` object leaves a value out its default.
  callSettings() {
    return { ...defaultData().calls, ...this.data.calls };
  }

  issueCode(grant) {
    const code = randomToken(24);
    this.codes.set(code, { ...grant, expiresAt: Date.now() + 10 * 60 * 1000 });
    return code;
  }

  // A code is good for one exchange only, whatever its outcome.
  takeCode(code) {
    const grant = this.codes.get(code);
    this.codes.delete(code);
    return grant && grant.expiresAt > Date.now() ? grant : null;
  }

  issueTokens(installationId, userId = this.data.account.userId) {
    const accessToken = randomToken();
    const refreshToken = randomToken();
    const lifetime = this.data.accessTokenLifetimeSeconds;
    this.sessions.set(accessToken, { refreshToken, installationId, userId, expiresAt: Date.now() + lifetime * 1000 });
    this.refreshTokens.set(refreshToken, { installationId, userId });
    return { accessToken, refreshToken, expiresInSeconds: lifetime, session: this.session(userId) };
  }

  // Rotates: the old refresh token and its access tokens end.
  refresh(refreshToken) {
    const owner = this.refreshTokens.get(refreshToken);
    if (owner === undefined) return null;
    this.revokeRefreshToken(refreshToken);
    return this.issueTokens(owner.installationId, owner.userId);
  }

  revokeRefreshToken(refreshToken) {
    this.refreshTokens.delete(refreshToken);
    for (const [access, session] of this.sessions) {
      if (session.refreshToken === refreshToken) this.sessions.delete(access);
    }
  }

  revokeInstallation(installationId) {
    for (const [refresh, owner] of this.refreshTokens) {
      if (owner.installationId === installationId) this.revokeRefreshToken(refresh);
    }
  }

  // Access tokens end at once; refresh tokens stay, so the next call must refresh.
  expireAccessTokens() {
    this.sessions.clear();
  }

  // Every session of one user, refresh tokens included; the others' stay.
  revokeUser(userId) {
    for (const [refresh, owner] of this.refreshTokens) {
      if (owner.userId === userId) this.revokeRefreshToken(refresh);
    }
    for (const [access, session] of this.sessions) {
      if (session.userId === userId) this.sessions.delete(access);
    }
  }

  revokeAll() {
    this.sessions.clear();
    this.refreshTokens.clear();
  }

  sessionFor(accessToken) {
    const session = this.sessions.get(accessToken);
    if (!session) return null;
    if (session.expiresAt <= Date.now()) {
      this.sessions.delete(accessToken);
      return null;
    }
    return session;
  }

  record(entry) {
    this.log.push(entry);
    if (this.log.length > 5000) this.log.shift();
  }
}
