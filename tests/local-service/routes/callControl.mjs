// The call-control service's REST routes (calls.fenro.cloud): creating a call, ringing,
// accepting, rejecting and ending it, its media bootstrap and media tokens, and renewing the
// call-control token. Every one needs the participant's call-control bearer token.
import { MEDIA_GATEWAY_BASE_URL } from '../callHosts.mjs';
import { CallControlError, isTerminal } from '../callControl.mjs';
import { HttpError, json } from '../router.mjs';

const ACTIONS = new Set(['invite', 'accept', 'reject', 'end']);

// Refusals carry the title and detail the front end shows.
const guarded = (handler) => (ctx) => {
  try {
    return handler(ctx);
  } catch (error) {
    if (error instanceof CallControlError) return json(error.status, error.reply);
    throw error;
  }
};

// A media token for a call that still goes on; an ended or rejected call gets none.
function mediaAuthority(ctx, claims) {
  const call = ctx.calls.callFor(claims, claims.callId);
  if (isTerminal(call.state)) throw new HttpError(409, `Der Anruf ist im Zustand ${call.state}.`);
  const settings = ctx.store.callSettings();
  return ctx.mediaTokens.mint({
    callId: call.callId,
    roomId: call.roomId,
    participantId: claims.participantId,
    role: claims.role,
    lifetimeSeconds: settings.mediaTokenLifetimeSeconds,
  });
}

function refuseIfScripted(ctx) {
  if (ctx.store.callSettings().refuseRenewals) throw new HttpError(503, 'Die Berechtigung kann gerade nicht erneuert werden.');
}

export default [
  ['POST', '/v1/call-control/calls', guarded((ctx) => {
    const claims = ctx.calls.authorize(ctx);
    return json(200, ctx.calls.create(claims, ctx.json()));
  })],
  ['GET', '/v1/call-control/calls/:callId/bootstrap', (ctx) => {
    const claims = ctx.calls.authorize(ctx, ctx.params.callId);
    return json(200, {
      call: ctx.calls.record(ctx.calls.callFor(claims).callId),
      mediaToken: mediaAuthority(ctx, claims),
      backendEndpoints: [MEDIA_GATEWAY_BASE_URL],
      preferredVideoCodec: 'VP8',
    });
  }],
  ['POST', '/v1/call-control/calls/:callId/media-token', (ctx) => {
    const claims = ctx.calls.authorize(ctx, ctx.params.callId);
    refuseIfScripted(ctx);
    return json(200, mediaAuthority(ctx, claims));
  }],
  ['POST', '/v1/call-control/calls/:callId/:action', guarded((ctx) => {
    if (!ACTIONS.has(ctx.params.action)) throw new HttpError(404, 'Unbekannte Aktion.');
    const claims = ctx.calls.authorize(ctx, ctx.params.callId);
    return json(200, ctx.calls.act(claims, ctx.params.callId, ctx.params.action));
  })],
  ['POST', '/v1/call-control/auth/refresh', (ctx) => {
    const claims = ctx.calls.authorize(ctx);
    refuseIfScripted(ctx);
    return json(200, ctx.calls.refresh(claims, ctx.json()));
  }],
  // Scripting: the records of all calls, and an event to a call's subscribers (for example
  // "call:error" or "call:billing-error" with {title, detail}).
  ['GET', '/__local/calls', (ctx) => json(200, [...ctx.calls.calls.keys()].map((id) => ctx.calls.record(id)))],
  ['POST', '/__local/calls/:callId/events', (ctx) => {
    const { event, payload } = ctx.json();
    if (typeof event !== 'string' || !event.startsWith('call:')) throw new HttpError(400, 'event muss mit "call:" beginnen.');
    ctx.callSocket.emit(ctx.params.callId, event, payload ?? {});
    return json(200, { success: true });
  }],
];
