// The directory: lookups by one identifier, invitations by e-mail or SMS, starting a
// conversation with a found account, and QR invitations. One sample contact can be found
// (handle "lena.vogt" or lena@example.test); any other e-mail address or phone number can be
// invited, and any QR token but the user's own stands for the sample contact's invitation.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

const SAMPLE = { userId: 'local-user-3', displayName: 'Lena Vogt', handle: '@lena.vogt', email: 'lena@example.test' };
const KINDS = ['handle', 'email', 'phone'];

const safeId = () => randomToken(9).replace(/[^A-Za-z0-9]/g, 'x');

function conversationWith(ctx, initialMessage) {
  const data = ctx.store.data;
  data.conversations ??= [];
  data.messages ??= {};
  let conversation = data.conversations.find((c) => c.counterpartId === SAMPLE.userId);
  if (!conversation) {
    conversation = {
      conversationId: `local-conversation-${safeId()}`,
      counterpartDisplayName: SAMPLE.displayName,
      counterpartHandle: SAMPLE.handle.slice(1),
      counterpartId: SAMPLE.userId,
      counterpartType: 'user',
      previewImageUrl: '',
      lastConversationInfo: initialMessage,
      lastSendUtc: new Date().toISOString(),
      unreadFromQuessam: 0,
      unreadFromSystem: 0,
      isOnline: false,
      isMuted: false,
      isBlocked: false,
      isArchived: false,
      producerId: 'producer-local-3',
      supportsAudioCalls: true,
      supportsVideoCalls: true,
    };
    data.conversations.unshift(conversation);
    data.messages[conversation.conversationId] = [];
  }
  if (initialMessage) {
    data.messages[conversation.conversationId].push({
      messageId: `msg-${safeId()}`,
      isOutgoing: true,
      messageText: initialMessage,
      sendTimestampUtc: new Date().toISOString(),
      senderPseudo: ctx.store.session().pseudo,
      isRead: true,
    });
  }
  return conversation;
}

function qrInvites(ctx) {
  ctx.store.data.qrInvites ??= {};
  return ctx.store.data.qrInvites;
}

function normalized(kind, value) {
  const text = String(value ?? '').trim();
  if (kind === 'handle') return text.replace(/^@/, '').toLowerCase();
  if (kind === 'email') return text.toLowerCase();
  return text.replace(/[^\d+]/g, '');
}

export default [
  ['POST', '/api/mobile/directory/resolve', (ctx) => {
    ctx.requireSession();
    const { kind, value } = ctx.json();
    if (!KINDS.includes(kind)) throw new HttpError(400, 'Unbekannte Suchart.');
    const wanted = normalized(kind, value);
    if ((kind === 'handle' && wanted === SAMPLE.handle.slice(1)) || (kind === 'email' && wanted === SAMPLE.email)) {
      return json(200, {
        target: { displayName: SAMPLE.displayName, avatarUrl: '', handle: SAMPLE.handle, verified: true, targetType: 'user', targetId: SAMPLE.userId },
        maskedValue: kind === 'email' ? 'l***@example.test' : SAMPLE.handle,
        canStartConversation: true,
        canInvite: false,
        normalizedValue: wanted,
        message: 'Kontakt gefunden.',
      });
    }
    return json(200, { canStartConversation: false, canInvite: kind !== 'handle', normalizedValue: wanted, message: 'Kein Tavelo-Konto gefunden.' });
  }],
  ['POST', '/api/mobile/directory/invites', (ctx) => {
    ctx.requireSession();
    const { kind, value, message } = ctx.json();
    if (!['email', 'phone'].includes(kind) || !value) throw new HttpError(400, 'Eine Einladung braucht eine E-Mail-Adresse oder Telefonnummer.');
    ctx.store.data.directoryInvites ??= [];
    ctx.store.data.directoryInvites.push({ kind, value, message });
    return json(200, { success: true, message: kind === 'email' ? 'Einladung per E-Mail gesendet.' : 'Einladung per SMS gesendet.' });
  }],
  ['POST', '/api/mobile/messenger/conversations/start', (ctx) => {
    ctx.requireSession();
    const { targetId, initialMessage } = ctx.json();
    if (targetId !== SAMPLE.userId) throw new HttpError(404, 'Kontakt nicht gefunden.');
    return json(200, { success: true, conversation: conversationWith(ctx, String(initialMessage ?? '')) });
  }],
  ['POST', '/api/mobile/directory/qr-invites', (ctx) => {
    ctx.requireSession();
    const { message } = ctx.json();
    const token = randomToken(18);
    const { pseudo } = ctx.store.session();
    qrInvites(ctx)[token] = { message: String(message ?? ''), owner: pseudo };
    return json(200, {
      appUrl: `https://tavelo.app/qr-invites/${token}`,
      linkUrl: `https://tavelo.app/qr-invites/${token}`,
      displayName: pseudo,
      handle: `@${pseudo}`,
      message: 'Der QR-Code ist 7 Tage gültig.',
    });
  }],
  ['GET', '/api/mobile/directory/qr-invites/:token', (ctx) => {
    ctx.requireSession();
    const own = qrInvites(ctx)[ctx.params.token];
    return json(200, own
      ? { displayName: own.owner, handle: `@${own.owner}`, messagePreview: own.message, canAccept: false, message: 'Das ist deine eigene Einladung.' }
      : { displayName: SAMPLE.displayName, handle: SAMPLE.handle, messagePreview: 'Lass uns auf Tavelo verbunden bleiben.', canAccept: true, message: '' });
  }],
  ['POST', '/api/mobile/directory/qr-invites/:token/accept', (ctx) => {
    ctx.requireSession();
    if (qrInvites(ctx)[ctx.params.token]) return json(200, { success: false, message: 'Die eigene Einladung kann nicht angenommen werden.' });
    return json(200, { success: true, conversation: conversationWith(ctx, '') });
  }],
];
