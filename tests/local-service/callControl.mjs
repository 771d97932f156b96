// The call-control service of one-to-one calls: bearer tokens (HS256 JWTs) that belong to one
// participant of one call, the call records with their states, and the events that the socket
// channel (callSocket.mjs) sends to a call's subscribers.
import { createHmac, randomBytes, timingSafeEqual } from 'node:crypto';
import { EventEmitter } from 'node:events';

import { HttpError } from './router.mjs';

const TERMINAL = new Set(['rejected', 'ended', 'timeout', 'busy', 'failed']);
const RINGING = new Set(['created', 'ringing']);

export const isTerminal = (state) => TERMINAL.has(state);

// A refusal whose reply carries a title besides the detail, as the real service's do.
export class CallControlError extends HttpError {
  constructor(status, title, detail) {
    super(status, detail);
    this.reply = { title, detail };
  }
}

const base64url = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const partyKey = (party) => `${String(party.type).trim().toLowerCase()}:${String(party.id).trim().toLowerCase()}`;
const pairKey = (caller, callee) => `${partyKey(caller)}|${partyKey(callee)}`;

export class CallControlTokens {
  constructor(secret = randomBytes(32)) {
    this.secret = secret;
  }

  sign(body) {
    return createHmac('sha256', this.secret).update(body).digest('base64url');
  }

  // `role`: the side's media role ("user", or "producer" for the messaging-profile side).
  mint({ callId, roomId, participantId, participantType, role, lifetimeSeconds }) {
    const now = Math.floor(Date.now() / 1000);
    const body = `${base64url({ alg: 'HS256', typ: 'JWT' })}.${base64url({
      sub: participantId, callId, roomId, participantId, participantType, role, iat: now, exp: now + lifetimeSeconds,
      jti: randomBytes(12).toString('base64url'),
    })}`;
    return { token: `${body}.${this.sign(body)}`, expiresAtUtc: new Date((now + lifetimeSeconds) * 1000).toISOString() };
  }

  // The claims of a valid, unexpired token, else null.
  verify(token) {
    const parts = String(token ?? '').split('.');
    if (parts.length !== 3) return null;
    const wanted = Buffer.from(this.sign(`${parts[0]}.${parts[1]}`));
    const given = Buffer.from(parts[2]);
    if (given.length !== wanted.length || !timingSafeEqual(given, wanted)) return null;
    try {
      const claims = JSON.parse(Buffer.from(parts[1], 'base64url').toString('utf8'));
      return claims.exp * 1000 > Date.now() ? claims : null;
    } catch {
      return null;
    }
  }
}

const recordOf = (call) => ({
  callId: call.callId,
  roomId: call.roomId,
  offerId: call.offerId,
  conversationId: call.conversationId,
  mode: call.mode,
  state: call.state,
  caller: call.caller,
  callee: call.callee,
  createdAtUtc: call.createdAtUtc,
  acceptedAtUtc: call.acceptedAtUtc,
  endedAtUtc: call.endedAtUtc,
});

const partyOf = ({ id, type, displayName, pseudo }) => ({ id, type, displayName, pseudo });

// `settings()`: the scriptable `calls` settings of the store (token lifetime, ring time-out);
// `offerOf(callId)`: the offer that carries a call, whose initiator calls its recipient.
export class CallControl extends EventEmitter {
  constructor({ settings, offerOf = () => undefined, tokens = new CallControlTokens() }) {
    super();
    this.settings = settings;
    this.offerOf = offerOf;
    this.tokens = tokens;
    this.calls = new Map();
  }

  reset() {
    for (const call of this.calls.values()) clearTimeout(call.ringTimer);
    this.calls.clear();
  }

  mintToken(identity) {
    return this.tokens.mint({ ...identity, lifetimeSeconds: this.settings().controlTokenLifetimeSeconds });
  }

  // The claims of the request's bearer, which must belong to `callId` when one is given.
  authorize(ctx, callId) {
    const match = /^Bearer (.+)$/.exec(ctx.headers.authorization ?? '');
    const claims = match && this.tokens.verify(match[1]);
    if (!claims) throw new HttpError(401, 'Die Call-Control-Berechtigung ist ungültig oder abgelaufen.');
    if (callId !== undefined && claims.callId !== callId) throw new HttpError(403, 'Die Berechtigung gilt für einen anderen Anruf.');
    return claims;
  }

  // The call with `callId`, which the claims' participant must take part in.
  callFor(claims, callId = claims.callId) {
    const call = this.calls.get(callId);
    if (!call) throw new HttpError(404, 'Diesen Anruf gibt es nicht.');
    if (![call.caller, call.callee].some((party) => party.id === claims.participantId)) {
      throw new HttpError(403, 'Du nimmst an diesem Anruf nicht teil.');
    }
    return call;
  }

  record(callId) {
    const call = this.calls.get(callId);
    return call ? recordOf(call) : null;
  }

  // Creates the call of the token, or answers the one made before. Who calls whom is the
  // offer's, whichever side's body comes first. A pair has one open call at a time: another
  // one still open is refused as the real service does.
  create(claims, body) {
    const existing = this.calls.get(claims.callId);
    if (existing) return recordOf(this.callFor(claims));
    if (body.callId !== claims.callId || body.roomId !== claims.roomId) {
      throw new HttpError(403, 'Die Berechtigung gilt für einen anderen Anruf.');
    }
    const offer = this.offerOf(claims.callId);
    if (!offer) throw new HttpError(404, 'Zu diesem Anruf gibt es kein Angebot.');
    const caller = partyOf(offer.initiator);
    const callee = partyOf(offer.recipient);
    if (![caller.id, callee.id].includes(claims.participantId)) {
      throw new HttpError(403, 'Du nimmst an diesem Anruf nicht teil.');
    }
    const key = pairKey(caller, callee);
    for (const other of this.calls.values()) {
      if (isTerminal(other.state)) continue;
      if (other.key === key || other.key === pairKey(callee, caller)) {
        throw new CallControlError(409, 'Conflict',
          `Participant ${partyKey(caller)} is already assigned to active call '${other.callId}'. callKey=${other.key}`);
      }
    }
    const call = {
      callId: claims.callId, roomId: claims.roomId, offerId: offer.offerId,
      conversationId: String(offer.metadata?.conversationId ?? ''), mode: String(offer.mode ?? 'audio'),
      caller, callee, key,
      state: 'created', createdAtUtc: new Date().toISOString(), acceptedAtUtc: '', endedAtUtc: '',
    };
    this.calls.set(call.callId, call);
    return recordOf(call);
  }

  // Moves a call on by a participant's action; repeating an action that is done answers the
  // record as it stands.
  act(claims, callId, action) {
    const call = this.callFor(claims, callId);
    const byCaller = call.caller.id === claims.participantId;
    const refuse = (text) => { throw new CallControlError(409, 'Conflict', text); };
    switch (action) {
      case 'invite':
        if (!byCaller) refuse('Nur der Anrufer kann klingeln lassen.');
        if (call.state === 'created') {
          this.move(call, 'ringing', 'call:invited');
          call.ringTimer = setTimeout(() => {
            if (RINGING.has(call.state)) this.move(call, 'timeout', 'call:state');
          }, this.settings().ringTimeoutSeconds * 1000);
          call.ringTimer.unref?.();
        } else if (isTerminal(call.state)) {
          // Ringing once more, or after the callee answered first, changes nothing.
          refuse(`Der Anruf ist im Zustand ${call.state}.`);
        }
        break;
      case 'accept':
        if (byCaller) refuse('Nur der Angerufene kann annehmen.');
        if (RINGING.has(call.state)) {
          call.acceptedAtUtc = new Date().toISOString();
          this.move(call, 'accepted', 'call:accepted');
        } else if (call.state !== 'accepted') {
          refuse(`Der Anruf ist im Zustand ${call.state}.`);
        }
        break;
      case 'reject':
        if (RINGING.has(call.state)) this.move(call, 'rejected', 'call:rejected');
        else if (call.state !== 'rejected') refuse(`Der Anruf ist im Zustand ${call.state}.`);
        break;
      case 'end':
        if (!isTerminal(call.state)) this.move(call, 'ended', 'call:ended');
        break;
      default:
        throw new HttpError(404, 'Unbekannte Aktion.');
    }
    return recordOf(call);
  }

  // The offer service ended or declined the call's offer: an open call follows it.
  offerClosed(offerId, action) {
    for (const call of this.calls.values()) {
      if (call.offerId !== offerId || isTerminal(call.state)) continue;
      if (action === 'decline' && RINGING.has(call.state)) this.move(call, 'rejected', 'call:rejected');
      else this.move(call, 'ended', 'call:ended');
    }
  }

  move(call, state, event) {
    call.state = state;
    if (isTerminal(state)) {
      call.endedAtUtc = new Date().toISOString();
      clearTimeout(call.ringTimer);
    }
    this.emit('event', call.callId, event, recordOf(call));
  }

  // A new token for the participant of a valid one.
  refresh(claims, body) {
    if (body.callId !== claims.callId) throw new HttpError(403, 'Die Berechtigung gilt für einen anderen Anruf.');
    const identity = {
      callId: claims.callId, roomId: claims.roomId,
      participantId: claims.participantId, participantType: claims.participantType,
    };
    const { token, expiresAtUtc } = this.mintToken({ ...identity, role: claims.role });
    return { contract: 'call-control-auth-refresh-v1', tokenType: 'Bearer', token, expiresAtUtc, ...identity };
  }
}
