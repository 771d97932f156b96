// The mobile API's call offers between local users: starting a call from a conversation (the
// counterpart, when they are a local user, gets an incoming-call notification), reading an
// offer and its runtime configuration, accepting, declining and ending it, and the call
// receiver reports. An offer names the call-control call that carries it.
import { randomUUID } from 'node:crypto';

import { CALL_CONTROL_BASE_URL, CALL_SOCKET_PATH, MEDIA_BASE_URL } from '../callHosts.mjs';
import { HttpError, json } from '../router.mjs';
import { viewOf } from './personalViews.mjs';

const CLOSED = new Set(['declined', 'ended', 'timeout']);

const partyOf = (user) => ({ id: user.userId, type: 'user', displayName: user.displayName, pseudo: user.pseudo, avatarUrl: '' });
const modeOf = (mode) => (String(mode ?? '').toLowerCase().includes('video') ? 'audio-video' : 'audio');

function offerView(offer) {
  const { callId, roomId, sources, ...view } = offer;
  return view;
}

// The offer with its state brought up to date; only its two parties may see it.
function offerFor(ctx, userId) {
  const offer = ctx.store.data.callOffers.find((entry) => entry.offerId === ctx.params.offerId);
  if (!offer || ![offer.initiator.id, offer.recipient.id].includes(userId)) {
    throw new HttpError(404, 'Diesen Anruf gibt es nicht.');
  }
  if (offer.state === 'pending' && Date.parse(offer.expiresAtUtc) <= Date.now()) setState(ctx, offer, 'timeout');
  return offer;
}

function setState(ctx, offer, state) {
  offer.state = state;
  for (const notification of ctx.store.data.personalNotifications) {
    if (notification.offerId === offer.offerId) notification.callState = state;
  }
}

function startCall(ctx) {
  const { userId } = ctx.requireSession();
  const body = ctx.json();
  const conversation = viewOf(ctx, userId).conversations.find((entry) => entry.conversationId === body.conversationId);
  if (!conversation) throw new HttpError(404, 'Diese Unterhaltung gibt es nicht.');
  const mode = modeOf(body.mode);
  const supported = mode === 'audio-video' ? conversation.supportsVideoCalls : conversation.supportsAudioCalls;
  if (supported === false) throw new HttpError(409, 'Mit diesem Kontakt ist diese Art Anruf nicht möglich.');
  if (conversation.counterpartId === userId) throw new HttpError(422, 'Du kannst dich nicht selbst anrufen.');
  const caller = ctx.store.user(userId);
  const local = ctx.store.user(conversation.counterpartId);
  const recipient = local ? partyOf(local) : {
    id: conversation.counterpartId, type: 'user', displayName: conversation.counterpartDisplayName,
    pseudo: conversation.counterpartHandle ?? '', avatarUrl: '',
  };
  const now = Date.now();
  const offer = {
    offerId: `offer-${randomUUID()}`,
    state: 'pending',
    mode,
    metadata: { conversationId: conversation.conversationId },
    initiator: partyOf(caller),
    recipient,
    createdAtUtc: new Date(now).toISOString(),
    expiresAtUtc: new Date(now + ctx.store.callSettings().ringTimeoutSeconds * 1000).toISOString(),
    callId: `call-${randomUUID()}`,
    roomId: `room-${randomUUID()}`,
    sources: {
      sourcePlatform: String(body.sourcePlatform ?? ''), sourceSurface: String(body.sourceSurface ?? ''),
      sourceChannel: String(body.sourceChannel ?? ''), clientReferrer: String(body.clientReferrer ?? ''),
    },
  };
  ctx.store.data.callOffers.push(offer);
  if (local) {
    const at = offer.createdAtUtc;
    ctx.store.data.personalNotifications.unshift({
      notificationId: `notification-${randomUUID()}`,
      recipientUserId: local.userId,
      type: offer.mode === 'audio-video' ? 'video_call' : 'audio_call',
      title: 'Eingehender Anruf',
      body: `${caller.displayName} ruft dich an.`,
      isRead: false,
      offerId: offer.offerId,
      callState: 'pending',
      callExpiresAtUtc: offer.expiresAtUtc,
      deepLink: `tavelo://calls/offers/${encodeURIComponent(offer.offerId)}`,
      conversationId: conversation.conversationId,
      messageId: '',
      producerPseudo: caller.pseudo,
      eventTimestampUtc: at,
      insertTimestampUtc: at,
    });
  }
  return json(200, offerView(offer));
}

// The call component's configuration for one side. The recipient answers as the
// messaging-profile side ("producer") and, once it accepted the offer, accepts the call at once.
function runtimeConfig(ctx) {
  const { userId } = ctx.requireSession();
  const offer = offerFor(ctx, userId);
  if (CLOSED.has(offer.state)) throw new HttpError(409, 'Dieser Anruf ist beendet.');
  const isInitiator = offer.initiator.id === userId;
  const [self, other] = isInitiator ? [offer.initiator, offer.recipient] : [offer.recipient, offer.initiator];
  const role = isInitiator ? 'user' : 'producer';
  const party = ({ id, type, displayName, pseudo }) => ({ id, type, displayName, pseudo });
  const { token } = ctx.calls.mintToken({
    callId: offer.callId, roomId: offer.roomId, participantId: self.id, participantType: self.type, role,
  });
  return json(200, {
    callId: offer.callId,
    roomId: offer.roomId,
    offerId: offer.offerId,
    mode: offer.mode,
    role,
    participant: party(self),
    counterpart: party(other),
    capabilities: { audio: true, video: offer.mode === 'audio-video' },
    callControl: {
      baseUrl: CALL_CONTROL_BASE_URL,
      socketPath: CALL_SOCKET_PATH,
      token,
      isInitiator,
      autoStart: isInitiator,
      autoAcceptOnBoot: !isInitiator && offer.state === 'accepted',
      conversationId: offer.metadata.conversationId,
      ...offer.sources,
    },
    media: { publishRole: role, createCallUrl: '', joinCallUrl: '' },
    mediaBaseUrl: MEDIA_BASE_URL,
  });
}

function offerAction(ctx) {
  const { userId } = ctx.requireSession();
  const offer = offerFor(ctx, userId);
  const { action } = ctx.params;
  const isRecipient = offer.recipient.id === userId;
  if (action === 'accept' || action === 'decline') {
    // A caller who hangs up before the answer declines the offer too, so that it stops ringing.
    if (action === 'accept' && !isRecipient) throw new HttpError(403, 'Nur der Angerufene kann annehmen.');
    const wanted = action === 'accept' ? 'accepted' : 'declined';
    if (offer.state === 'pending') setState(ctx, offer, wanted);
    else if (offer.state !== wanted) throw new HttpError(409, `Der Anruf ist im Zustand ${offer.state}.`);
    if (action === 'decline') ctx.calls.offerClosed(offer.offerId, 'decline');
  } else if (action === 'end') {
    if (!CLOSED.has(offer.state)) setState(ctx, offer, 'ended');
    ctx.calls.offerClosed(offer.offerId, 'end');
  } else {
    throw new HttpError(404, 'Unbekannte Aktion.');
  }
  return json(200, offerView(offer));
}

function reportReceiver(ctx) {
  const { userId } = ctx.requireSession();
  const { sessionId, sequence, active } = ctx.json();
  if (typeof sessionId !== 'string' || sessionId === '' || !Number.isSafeInteger(sequence) || sequence < 1 || typeof active !== 'boolean') {
    throw new HttpError(422, 'sessionId, sequence und active werden gebraucht.');
  }
  const last = ctx.store.data.callReceivers[userId];
  // An older report of the same presence changes nothing.
  if (!last || last.sessionId !== sessionId || last.sequence < sequence) {
    ctx.store.data.callReceivers[userId] = { sessionId, sequence, active, reportedAtUtc: new Date().toISOString() };
  }
  return json(200, { success: true });
}

export default [
  ['POST', '/api/mobile/calls/offers', startCall],
  ['GET', '/api/mobile/calls/offers/:offerId', (ctx) => json(200, offerView(offerFor(ctx, ctx.requireSession().userId)))],
  ['GET', '/api/mobile/calls/offers/:offerId/runtime-config', runtimeConfig],
  ['POST', '/api/mobile/calls/offers/:offerId/:action', offerAction],
  ['PUT', '/api/mobile/calls/receiver', reportReceiver],
];
