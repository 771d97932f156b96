// The directory: lookups by one identifier, invitations by e-mail or SMS, starting a
// conversation with a found account, and QR invitations. It knows the local users (by handle or
// e-mail address) and one sample contact, who signs in nowhere (handle "lena.vogt" or
// lena@example.test); any other e-mail address or phone number can be invited. A local user's
// QR invitation leads to them; any other token but the user's own stands for the sample
// contact's invitation.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { conversationWith, deliver } from './personalViews.mjs';

const SAMPLE = { userId: 'local-user-3', displayName: 'Lena Vogt', pseudo: 'lena.vogt', email: 'lena@example.test', producerId: 'producer-local-3' };
const KINDS = ['handle', 'email', 'phone'];

// Everyone the directory finds: the local users, then the sample contact.
const people = (ctx) => [...ctx.store.users(), SAMPLE];

// The conversation with a person, begun with the first message when there is one.
function startWith(ctx, userId, person, initialMessage) {
  const conversation = conversationWith(ctx, userId, person);
  if (initialMessage) deliver(ctx, userId, conversation.conversationId, { messageText: initialMessage });
  return conversation;
}

function masked(email) {
  const [name, domain] = email.split('@');
  return `${name.slice(0, 1)}***@${domain}`;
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
    const { userId } = ctx.requireSession();
    const { kind, value } = ctx.json();
    if (!KINDS.includes(kind)) throw new HttpError(400, 'Unbekannte Suchart.');
    const wanted = normalized(kind, value);
    const found = people(ctx).find((person) => (kind === 'handle' && wanted === person.pseudo) || (kind === 'email' && wanted === person.email));
    if (found) {
      const own = found.userId === userId;
      return json(200, {
        target: { displayName: found.displayName, avatarUrl: '', handle: `@${found.pseudo}`, verified: true, targetType: 'user', targetId: found.userId },
        maskedValue: kind === 'email' ? masked(found.email) : `@${found.pseudo}`,
        canStartConversation: !own,
        canInvite: false,
        normalizedValue: wanted,
        message: own ? 'Das ist dein eigenes Konto.' : 'Kontakt gefunden.',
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
    const { userId } = ctx.requireSession();
    const { targetId, initialMessage } = ctx.json();
    const person = people(ctx).find((entry) => entry.userId === targetId);
    if (!person) throw new HttpError(404, 'Kontakt nicht gefunden.');
    if (person.userId === userId) throw new HttpError(422, 'Du kannst keine Unterhaltung mit dir selbst beginnen.');
    return json(200, { success: true, conversation: startWith(ctx, userId, person, String(initialMessage ?? '')) });
  }],
  ['POST', '/api/mobile/directory/qr-invites', (ctx) => {
    const { userId } = ctx.requireSession();
    const { message } = ctx.json();
    const token = randomToken(18);
    const { pseudo } = ctx.store.session(userId);
    qrInvites(ctx)[token] = { message: String(message ?? ''), owner: pseudo, ownerId: userId };
    return json(200, {
      appUrl: `https://tavelo.app/qr-invites/${token}`,
      linkUrl: `https://tavelo.app/qr-invites/${token}`,
      displayName: pseudo,
      handle: `@${pseudo}`,
      message: 'Der QR-Code ist 7 Tage gültig.',
    });
  }],
  ['GET', '/api/mobile/directory/qr-invites/:token', (ctx) => {
    const { userId } = ctx.requireSession();
    const invite = qrInvites(ctx)[ctx.params.token];
    if (invite?.ownerId === userId) {
      return json(200, { displayName: invite.owner, handle: `@${invite.owner}`, messagePreview: invite.message, canAccept: false, message: 'Das ist deine eigene Einladung.' });
    }
    const owner = (invite && ctx.store.user(invite.ownerId)) ?? SAMPLE;
    return json(200, {
      displayName: owner.displayName, handle: `@${owner.pseudo}`,
      messagePreview: invite ? invite.message : 'Lass uns auf Tavelo verbunden bleiben.', canAccept: true, message: '',
    });
  }],
  ['POST', '/api/mobile/directory/qr-invites/:token/accept', (ctx) => {
    const { userId } = ctx.requireSession();
    const invite = qrInvites(ctx)[ctx.params.token];
    if (invite?.ownerId === userId) return json(200, { success: false, message: 'Die eigene Einladung kann nicht angenommen werden.' });
    const owner = (invite && ctx.store.user(invite.ownerId)) ?? SAMPLE;
    return json(200, { success: true, conversation: conversationWith(ctx, userId, owner) });
  }],
];
