// The local service's one-to-one calls between two local users: offers, the incoming-call and
// new-message notifications of the mobile API, and the call-control service over REST and its socket.io
// event channel, over plain HTTP around the same handler.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';
import { io } from 'socket.io-client';

import { CALL_CONTROL_HOST, CALL_SOCKET_PATH, PAGE_ORIGIN } from './callHosts.mjs';
import { createService } from './service.mjs';

let server;
let port;
let service;
let mara;
let jonas;
const sockets = [];

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  // The socket channel is reached under the call-control host, as the host mapping delivers it.
  const asCallControl = (req) => {
    if (req.url.startsWith(CALL_SOCKET_PATH)) req.headers.host = CALL_CONTROL_HOST;
  };
  server.prependListener('request', asCallControl);
  server.on('upgrade', (req, socket, head) => {
    asCallControl(req);
    service.upgrade(req, socket, head);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});
after(() => {
  service.close();
  server.close();
});
beforeEach(() => {
  for (const socket of sockets.splice(0)) socket.disconnect();
  service.store.reset();
  service.calls.reset();
  mara = service.store.issueTokens('a'.repeat(32)).accessToken;
  jonas = service.store.issueTokens('b'.repeat(32), 'local-user-2').accessToken;
});

// One request as if to `host`; `token` is the bearer.
function call(method, path, { token, body, host = 'api.tavelo.app', headers = {} } = {}) {
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port, method, path,
      headers: {
        Host: host,
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
        ...(payload ? { 'Content-Type': 'application/json' } : {}),
        ...headers,
      },
    }, (res) => {
      let text = '';
      // Decoded across chunks, so a character split between two stays whole.
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end(payload);
  });
}

const control = (method, path, token, body) => call(method, path, { token, body, host: CALL_CONTROL_HOST });

async function offerAndConfigs(mode = 'audio-video') {
  const offer = (await call('POST', '/api/mobile/calls/offers', {
    token: mara, body: { conversationId: 'local-conversation-1', mode, producerId: 'producer-local-2', clientReferrer: 'tavelo-desktop' },
  })).body;
  const runtime = async (token) => (await call('GET', `/api/mobile/calls/offers/${offer.offerId}/runtime-config`, { token })).body;
  return { offer, runtime };
}

const creation = (config) => ({
  callId: config.callId, roomId: config.roomId, offerId: config.offerId, conversationId: config.callControl.conversationId,
  mode: config.mode,
  caller: config.callControl.isInitiator ? config.participant : config.counterpart,
  callee: config.callControl.isInitiator ? config.counterpart : config.participant,
});

// A socket of the event channel that keeps every event it receives.
function openSocket(token, transports = ['websocket']) {
  const socket = io(`http://127.0.0.1:${port}`, { path: CALL_SOCKET_PATH, auth: { token }, transports, reconnection: false });
  sockets.push(socket);
  socket.events = [];
  socket.onAny((event, payload) => socket.events.push([event, payload]));
  return socket;
}

const eventually = async (what, probe) => {
  for (let i = 0; i < 100; i += 1) {
    const found = probe();
    if (found) return found;
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  throw new Error(`never saw ${what}`);
};
const seenEvent = (socket, name, check = () => true) =>
  eventually(name, () => socket.events.find(([event, payload]) => event === name && check(payload)));

test('an offer reaches the counterpart as a pending call, and each side gets its own runtime configuration', async () => {
  const { offer, runtime } = await offerAndConfigs();
  assert.deepEqual([offer.state, offer.mode, offer.initiator.id, offer.recipient.id], ['pending', 'audio-video', 'local-user-1', 'local-user-2']);
  assert.equal(offer.callId, undefined, 'the call-control ids stay in the runtime configuration');

  const incoming = (await call('GET', '/api/mobile/notifications', { token: jonas })).body;
  assert.equal(incoming.length, 1);
  assert.deepEqual([incoming[0].type, incoming[0].offerId, incoming[0].callState, incoming[0].isRead], ['video_call', offer.offerId, 'pending', false]);
  assert.ok(Date.parse(incoming[0].callExpiresAtUtc) > Date.now());
  assert.deepEqual((await call('GET', '/api/mobile/notifications', { token: mara })).body, []);

  const caller = await runtime(mara);
  assert.deepEqual([caller.role, caller.callControl.isInitiator, caller.callControl.autoStart, caller.callControl.autoAcceptOnBoot],
    ['user', true, true, false]);
  assert.deepEqual([caller.participant.id, caller.counterpart.id, caller.capabilities.video], ['local-user-1', 'local-user-2', true]);
  assert.equal(caller.callControl.baseUrl, `https://${CALL_CONTROL_HOST}`);
  assert.equal((await runtime(jonas)).callControl.autoAcceptOnBoot, false, 'no automatic accept before the offer is accepted');

  assert.equal((await call('POST', `/api/mobile/calls/offers/${offer.offerId}/accept`, { token: mara, body: {} })).status, 403);
  const accepted = await call('POST', `/api/mobile/calls/offers/${offer.offerId}/accept`, { token: jonas, body: {} });
  assert.equal(accepted.body.state, 'accepted');
  const callee = await runtime(jonas);
  assert.deepEqual([callee.role, callee.media.publishRole, callee.callControl.isInitiator, callee.callControl.autoAcceptOnBoot],
    ['producer', 'producer', false, true]);
  assert.equal(callee.callId, caller.callId);
  assert.equal((await call('GET', '/api/mobile/notifications', { token: jonas })).body[0].callState, 'accepted');

  service.store.data.localUsers.push({ userId: 'local-user-9', pseudo: 'x', displayName: 'X', email: 'x@example.test' });
  const outsider = service.store.issueTokens('d'.repeat(32), 'local-user-9').accessToken;
  assert.equal((await call('GET', `/api/mobile/calls/offers/${offer.offerId}`, { token: outsider })).status, 404);
  assert.equal((await call('GET', `/api/mobile/calls/offers/${offer.offerId}/runtime-config`, { token: outsider })).status, 404);
});

test('each message lists a notification for its recipient only, with the ids that open it', async () => {
  await call('GET', '/api/mobile/messenger/conversations', { token: mara });
  const sent = await call('POST', '/api/mobile/messenger/conversations/local-conversation-1/messages',
    { token: mara, body: { messageText: 'Hallo Jonas', clientMessageId: 'c-1' } });
  assert.equal(sent.status, 200);
  // The counterpart writes back, as the development control lets it.
  const back = await call('POST', '/__local/conversations/local-conversation-1/incoming', { body: { messageText: 'Hallo Mara' } });
  assert.equal(back.status, 200);
  const fields = (entry) => [entry.type, entry.title, entry.body, entry.isRead, entry.conversationId, entry.messageId, entry.deepLink];
  const [forJonas] = (await call('GET', '/api/mobile/notifications', { token: jonas })).body;
  assert.deepEqual(fields(forJonas), ['message', 'Mara Lindqvist', 'Hallo Jonas', false, 'local-conversation-1', sent.body.messageId,
    `tavelo://conversations/local-conversation-1/messages/${sent.body.messageId}`]);
  const forMara = (await call('GET', '/api/mobile/notifications', { token: mara })).body;
  assert.deepEqual(forMara.map(fields), [['message', 'Jonas Berg', 'Hallo Mara', false, 'local-conversation-1', back.body.messageId,
    `tavelo://conversations/local-conversation-1/messages/${back.body.messageId}`]]);
});

test('call control rings, accepts and ends one call, and every subscriber hears each change', async () => {
  const { offer, runtime } = await offerAndConfigs();
  await call('POST', `/api/mobile/calls/offers/${offer.offerId}/accept`, { token: jonas, body: {} });
  const [a, b] = [await runtime(mara), await runtime(jonas)];
  const created = await control('POST', '/v1/call-control/calls', a.callControl.token, creation(a));
  assert.deepEqual([created.status, created.body.state], [200, 'created']);
  assert.equal((await control('POST', '/v1/call-control/calls', b.callControl.token, creation(b))).body.callId, a.callId,
    'the other side gets the same call');

  const refused = openSocket('not-a-token');
  const refusal = await new Promise((resolve) => refused.once('connect_error', resolve));
  assert.match(refusal.message, /ungültig/);
  // B stays on long-polling, the fallback when no WebSocket opens.
  const [sa, sb] = [openSocket(a.callControl.token), openSocket(b.callControl.token, ['polling'])];
  await eventually('both connections', () => sa.connected && sb.connected);
  assert.equal(sb.io.engine.transport.name, 'polling');
  sa.emit('call:subscribe', { callId: a.callId });
  assert.equal((await seenEvent(sa, 'call:state')).at(1).state, 'created');
  sb.emit('call:subscribe', { callId: b.callId });
  await seenEvent(sa, 'call:peer-online', (payload) => payload.participants.length === 2);
  sb.emit('call:subscribe', { callId: 'call-of-someone-else' });
  await seenEvent(sb, 'call:error');

  assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/invite`, b.callControl.token, {})).status, 409,
    'only the caller rings');
  assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/invite`, a.callControl.token, {})).body.state, 'ringing');
  await seenEvent(sb, 'call:invited', (record) => record.state === 'ringing');
  const accepted = (await control('POST', `/v1/call-control/calls/${a.callId}/accept`, b.callControl.token, {})).body;
  assert.equal(accepted.state, 'accepted');
  assert.ok(accepted.acceptedAtUtc);
  await seenEvent(sa, 'call:accepted');

  const bootstrap = (await control('GET', `/v1/call-control/calls/${b.callId}/bootstrap`, b.callControl.token)).body;
  assert.deepEqual([bootstrap.call.state, bootstrap.mediaToken.role, bootstrap.mediaToken.callId, bootstrap.backendEndpoints],
    ['accepted', 'producer', b.callId, ['https://gw1.media.fenro.cloud']]);
  assert.ok(bootstrap.mediaToken.mediaSessionId && Array.isArray(bootstrap.mediaToken.iceServers));
  assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/media-token`, a.callControl.token)).body.role, 'user');
  assert.equal((await control('GET', `/v1/call-control/calls/${a.callId}/bootstrap`, 'forged')).status, 401);

  const renewed = (await control('POST', '/v1/call-control/auth/refresh', a.callControl.token, { callId: a.callId })).body;
  assert.deepEqual(
    [renewed.contract, renewed.tokenType.toLowerCase(), renewed.callId, renewed.roomId, renewed.participantId, renewed.participantType],
    ['call-control-auth-refresh-v1', 'bearer', a.callId, a.roomId, 'local-user-1', 'user']);
  assert.notEqual(renewed.token, a.callControl.token);
  assert.ok(Date.parse(renewed.expiresAtUtc) > Date.now());

  // Scripted refusals; the settings left out keep their defaults.
  await call('POST', '/__local/state', { host: 'localhost', body: { calls: { refuseRenewals: true } } });
  for (const path of ['/v1/call-control/auth/refresh', `/v1/call-control/calls/${a.callId}/media-token`]) {
    assert.equal((await control('POST', path, a.callControl.token, { callId: a.callId })).status, 503, path);
  }
  assert.ok(Date.parse((await control('GET', `/v1/call-control/calls/${a.callId}/bootstrap`, a.callControl.token)).body
    .mediaToken.expiresAtUtc) > Date.now() + 500_000);
  await call('POST', '/__local/state', { host: 'localhost', body: { calls: {} } });

  sa.emit('call:heartbeat', { callId: a.callId });
  assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/end`, renewed.token, {})).body.state, 'ended');
  await seenEvent(sb, 'call:ended', (record) => record.state === 'ended');
  assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/end`, a.callControl.token, {})).body.state, 'ended',
    'a second end answers the ended call');
  sb.disconnect();
  await seenEvent(sa, 'call:peer-offline', (payload) => payload.participants.length === 1);
});

test('a call still open for the pair is named in the refusal, and declining or ending the offer closes its call', async () => {
  const first = await offerAndConfigs('audio');
  const a1 = await first.runtime(mara);
  await control('POST', '/v1/call-control/calls', a1.callControl.token, creation(a1));
  await control('POST', `/v1/call-control/calls/${a1.callId}/invite`, a1.callControl.token, {});

  const second = await offerAndConfigs('audio');
  const a2 = await second.runtime(mara);
  const refused = await control('POST', '/v1/call-control/calls', a2.callControl.token, creation(a2));
  assert.equal(refused.status, 409);
  // The text the front end reads the stale call and the pair key from.
  assert.match(refused.body.detail, new RegExp(`already assigned to active call '${a1.callId}'`));
  assert.equal(refused.body.detail.match(/callKey=(\S*)/)[1], 'user:local-user-1|user:local-user-2');

  const socket = openSocket(a1.callControl.token);
  await eventually('the connection', () => socket.connected);
  socket.emit('call:subscribe', { callId: a1.callId });
  await seenEvent(socket, 'call:state');
  assert.equal((await call('POST', `/api/mobile/calls/offers/${first.offer.offerId}/decline`, { token: jonas, body: {} })).body.state, 'declined');
  await seenEvent(socket, 'call:rejected', (record) => record.state === 'rejected');
  assert.equal((await call('GET', '/api/mobile/notifications', { token: jonas })).body
    .find((entry) => entry.offerId === first.offer.offerId).callState, 'declined');

  assert.equal((await control('POST', '/v1/call-control/calls', a2.callControl.token, creation(a2))).status, 200,
    'with the stale call closed the new one is made');
  assert.equal((await call('POST', `/api/mobile/calls/offers/${second.offer.offerId}/end`, { token: mara, body: {} })).body.state, 'ended');
  assert.equal(service.calls.record(a2.callId).state, 'ended');
  assert.equal((await call('GET', `/api/mobile/calls/offers/${second.offer.offerId}/runtime-config`, { token: mara })).status, 409);

  const third = await (await offerAndConfigs()).runtime(mara);
  assert.equal((await control('POST', '/v1/call-control/calls', third.callControl.token, creation(a1))).status, 403,
    'a token makes only its own call');
  await call('POST', '/__local/reset', { host: 'localhost' });
  assert.deepEqual((await call('GET', '/__local/calls', { host: 'localhost' })).body, [], 'a reset forgets the calls');
});

test('a caller who hangs up while it rings declines her own offer: the prompt stops and the call is rejected', async () => {
  const { offer, runtime } = await offerAndConfigs();
  const a = await runtime(mara);
  await control('POST', '/v1/call-control/calls', a.callControl.token, creation(a));
  await control('POST', `/v1/call-control/calls/${a.callId}/invite`, a.callControl.token, {});
  const declined = await call('POST', `/api/mobile/calls/offers/${offer.offerId}/decline`, { token: mara, body: {} });
  assert.deepEqual([declined.status, declined.body.state], [200, 'declined']);
  assert.equal((await call('GET', '/api/mobile/notifications', { token: jonas })).body
    .find((entry) => entry.offerId === offer.offerId).callState, 'declined');
  assert.equal(service.calls.record(a.callId).state, 'rejected');
  assert.equal((await call('POST', `/api/mobile/calls/offers/${offer.offerId}/accept`, { token: jonas, body: {} })).status, 409,
    'a withdrawn offer cannot be accepted');
});

test('who calls whom comes from the offer, whichever side makes the call first and whatever its body says', async () => {
  const { offer, runtime } = await offerAndConfigs();
  await call('POST', `/api/mobile/calls/offers/${offer.offerId}/accept`, { token: jonas, body: {} });
  const b = await runtime(jonas);
  const claimed = { ...creation(b), caller: b.participant, callee: b.counterpart, offerId: 'offer-of-someone-else', mode: 'audio' };
  const made = (await control('POST', '/v1/call-control/calls', b.callControl.token, claimed)).body;
  const stored = service.calls.calls.get(made.callId);
  assert.deepEqual([stored.caller.id, stored.callee.id, stored.offerId, stored.mode], ['local-user-1', 'local-user-2', offer.offerId, 'audio-video']);
  assert.equal((await control('POST', `/v1/call-control/calls/${made.callId}/invite`, b.callControl.token, {})).status, 409,
    'the callee still cannot ring');
});

test('an ended or rejected call gets no media token, neither in its bootstrap nor renewed', async () => {
  for (const [who, action] of [['mara', 'end'], ['jonas', 'reject']]) {
    const { runtime } = await offerAndConfigs();
    const a = await runtime(mara);
    const b = await runtime(jonas);
    await control('POST', '/v1/call-control/calls', a.callControl.token, creation(a));
    await control('POST', `/v1/call-control/calls/${a.callId}/invite`, a.callControl.token, {});
    const side = who === 'mara' ? a : b;
    assert.equal((await control('POST', `/v1/call-control/calls/${a.callId}/media-token`, side.callControl.token)).status, 200);
    await control('POST', `/v1/call-control/calls/${a.callId}/${action}`, side.callControl.token, {});
    for (const [method, path] of [['GET', 'bootstrap'], ['POST', 'media-token']]) {
      assert.equal((await control(method, `/v1/call-control/calls/${a.callId}/${path}`, side.callControl.token)).status, 409, `${action} ${path}`);
    }
  }
});

test('the call hosts answer the page origin across origins and no other', async () => {
  const ask = (origin) => call('OPTIONS', '/v1/call-control/calls', {
    host: CALL_CONTROL_HOST, headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' },
  });
  const allowed = await ask(PAGE_ORIGIN);
  assert.equal(allowed.status, 204);
  assert.equal(allowed.headers['access-control-allow-origin'], PAGE_ORIGIN);
  assert.match(allowed.headers['access-control-allow-headers'], /Authorization/);
  assert.equal((await ask('https://evil.test')).headers['access-control-allow-origin'], undefined);
  const answer = await call('POST', '/v1/call-control/calls', { host: CALL_CONTROL_HOST, headers: { Origin: PAGE_ORIGIN }, body: {} });
  assert.deepEqual([answer.status, answer.headers['access-control-allow-origin']], [401, PAGE_ORIGIN]);
  assert.equal((await call('POST', '/lb/v2/calls/x/join', { host: 'media.fenro.cloud', body: {} })).status, 503,
    'without a media gateway the media service says so');
});

test('receiver reports keep the newest of a presence', async () => {
  const report = (body) => call('PUT', '/api/mobile/calls/receiver', { token: jonas, body });
  assert.equal((await report({ sessionId: 's-1', sequence: 2, active: true })).status, 200);
  await report({ sessionId: 's-1', sequence: 1, active: false });
  assert.deepEqual(
    (({ sessionId, sequence, active }) => ({ sessionId, sequence, active }))(service.store.data.callReceivers['local-user-2']),
    { sessionId: 's-1', sequence: 2, active: true });
  for (const bad of [{ sessionId: '', sequence: 1, active: true }, { sessionId: 's', sequence: 0, active: true }, { sessionId: 's', sequence: 1 }]) {
    assert.equal((await report(bad)).status, 422, JSON.stringify(bad));
  }
});
