// The media service's routes of calls against a private Janus: a media token joins only its
// own call's room in its own role, renews its gateway token only for its call, and gets
// nothing once the call ended; on the gateway a room opens only with its own PIN.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createServer, request } from 'node:http';
import WebSocket from 'ws';

import { startJanus } from '../support/janus.mjs';
import { MEDIA_SERVICE_HOST } from './callHosts.mjs';
import { JanusRooms, MediaTokens, mediaRoutes } from './mediaService.mjs';
import { createService } from './service.mjs';

let janus;
let rooms;
let server;
let port;
const tokens = new MediaTokens();
const ended = new Set();

before(async () => {
  janus = await startJanus();
  rooms = new JanusRooms({ url: janus.url, secret: janus.secret, adminKey: janus.adminKey });
  const service = createService({ modules: [] });
  service.router.add(mediaRoutes({ tokens, rooms, gatewayUrl: 'wss://gw1.media.fenro.cloud/janus', closed: (callId) => ended.has(callId) }));
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});
after(async () => {
  server.close();
  await janus.stop();
});

function post(path, token) {
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port, method: 'POST', path,
      headers: { Host: MEDIA_SERVICE_HOST, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    }, (res) => {
      let text = '';
      // Decoded across chunks, so a character split between two stays whole.
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end('{}');
  });
}

const mint = (callId, role = 'user') => tokens.mint({ callId, roomId: `room-${callId}`, participantId: `p-${callId}`, role }).token;
const join = (callId, token, role = 'user') => post(`/lb/v2/calls/${callId}/join?role=${role}`, token);

// A participant's own session on the gateway with the gateway token the join gave it.
async function onGateway(gatewayToken, work) {
  const socket = new WebSocket(janus.url, 'janus-protocol');
  const answers = new Map();
  socket.on('message', (data) => {
    const message = JSON.parse(String(data));
    if (message.janus !== 'ack') answers.get(message.transaction)?.(message);
  });
  await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
  const send = (body) => new Promise((resolve) => {
    const transaction = randomUUID();
    answers.set(transaction, resolve);
    socket.send(JSON.stringify({ ...body, transaction, token: gatewayToken }));
  });
  try {
    const session = (await send({ janus: 'create' })).data.id;
    const handle = (await send({ janus: 'attach', session_id: session, plugin: 'janus.plugin.videoroom' })).data.id;
    const ask = async (body) => (await send({ janus: 'message', session_id: session, handle_id: handle, body })).plugindata?.data;
    return await work(ask);
  } finally {
    socket.close();
  }
}

test('a media token joins its own call in its own role and renews only for that call', async () => {
  const token = mint('call-a');
  assert.equal((await join('call-a', token, 'producer')).status, 403, 'another role');
  assert.equal((await join('call-b', token)).status, 403, 'another call');
  assert.equal((await join('call-a', 'forged')).status, 401);
  const joined = await join('call-a', token);
  assert.equal(joined.status, 200);
  assert.ok(Number.isSafeInteger(joined.body.room) && joined.body.room > 0);
  assert.ok(joined.body.pin.length >= 20);
  assert.ok(joined.body.gatewayToken);

  const renewed = await post('/v1/video-sdk/calls/call-a/gateway-token', token);
  assert.equal(renewed.status, 200);
  assert.ok(Date.parse(renewed.body.gatewayTokenExpiresAtUtc) > Date.now());
  assert.equal((await post('/v1/video-sdk/calls/call-b/gateway-token', token)).status, 403);

  ended.add('call-a');
  for (const path of ['/lb/v2/calls/call-a/join?role=user', '/v1/video-sdk/calls/call-a/gateway-token',
    '/v1/video-sdk/calls/call-a/gateway-authorization/refresh']) {
    assert.equal((await post(path, token)).status, 409, path);
  }
});

test('one call\'s join opens only its own room on the gateway', async () => {
  const a = (await join('call-c', mint('call-c'))).body;
  const b = (await join('call-d', mint('call-d'))).body;
  assert.notEqual(a.room, b.room);
  assert.notEqual(a.pin, b.pin);
  const display = JSON.stringify({ userId: 'p-call-c', displayName: 'C', stream: 'main' });
  await onGateway(a.gatewayToken, async (ask) => {
    const withOwnPin = await ask({ request: 'join', ptype: 'publisher', room: b.room, pin: a.pin, display });
    assert.equal(withOwnPin.error_code, 433, JSON.stringify(withOwnPin));
    const subscribed = await ask({ request: 'join', ptype: 'subscriber', room: b.room, pin: a.pin, streams: [{ feed: 1 }] });
    assert.equal(subscribed.error_code, 433, JSON.stringify(subscribed));
    assert.equal((await ask({ request: 'join', ptype: 'publisher', room: b.room, display })).error_code, 429, 'no PIN');
    // Without the room's secret and the admin key: a missing (429) or wrong (433) credential.
    for (const [what, body] of [
      ['destroy it', { request: 'destroy', room: b.room }],
      ['destroy it with its PIN', { request: 'destroy', room: b.room, secret: a.pin }],
      ['make a room', { request: 'create', room: 4242, pin: 'mine' }],
    ]) {
      const answer = await ask(body);
      assert.ok([429, 433].includes(answer.error_code), `${what}: ${JSON.stringify(answer)}`);
    }
    const listed = await ask({ request: 'list' });
    assert.ok(!listed.list.some((room) => room.room === b.room), 'the rooms are not listed');
    assert.equal((await ask({ request: 'join', ptype: 'publisher', room: a.room, pin: a.pin, display })).videoroom, 'joined');
  });
});

test('a room the gateway lost is made again with its number and PIN on the next join', async () => {
  const first = (await join('call-e', mint('call-e'))).body;
  const { secret } = rooms.rooms.get('call-e');
  await rooms.request(async (send) => {
    const session = (await send({ janus: 'create' })).data.id;
    const handle = (await send({ janus: 'attach', session_id: session, plugin: 'janus.plugin.videoroom' })).data.id;
    await send({ janus: 'message', session_id: session, handle_id: handle, body: { request: 'destroy', room: first.room, secret, admin_key: janus.adminKey } });
    await send({ janus: 'destroy', session_id: session });
  });
  const again = (await join('call-e', mint('call-e'))).body;
  assert.deepEqual([again.room, again.pin], [first.room, first.pin]);
  await onGateway(again.gatewayToken, async (ask) => {
    const answer = await ask({ request: 'join', ptype: 'publisher', room: again.room, pin: again.pin, display: 'x' });
    assert.equal(answer.videoroom, 'joined', JSON.stringify(answer));
  });
});
