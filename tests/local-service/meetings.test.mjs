// The local service's workspace meetings over plain HTTP around the same handler, with a
// private Janus behind the media service: scheduling, the lobby, breakouts, recordings and
// join authorities whose room exists on the gateway.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer, request } from 'node:http';

import { startJanus } from '../support/janus.mjs';
import { MEDIA_GATEWAY_HOST } from './callHosts.mjs';
import { JanusRooms } from './mediaService.mjs';
import { WORKSPACE_BUCKET_HOST } from './routes/workspaceFiles.mjs';
import { leases } from './routes/workspaceSample.mjs';
import { createService } from './service.mjs';

const WS = '/api/workspaces/v1/ws-local-nordlicht/meetings';
const lease = 'test-lease';
let janus;
let rooms;
let service;
let server;
let port;

before(async () => {
  janus = await startJanus();
  rooms = new JanusRooms({ url: janus.url, secret: janus.secret, adminKey: janus.adminKey });
  service = createService({ media: { rooms, janusPort: janus.port } });
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});
after(async () => {
  service.close();
  server.close();
  await janus.stop();
});
beforeEach(() => {
  service.store.reset();
  leases({ store: service.store }).set(lease, { workspaceId: 'ws-local-nordlicht', expiresAt: Date.now() + 600_000 });
});

// One request as if to `url`'s host, as the host mapping delivers it.
function call(method, url, { body, token = lease } = {}) {
  const target = new URL(url, 'https://workspaces.tavelo.app');
  const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port, method, path: target.pathname + target.search,
      headers: { Host: target.host, Authorization: `Bearer ${token}`, ...(payload ? { 'Content-Type': 'application/json', 'Content-Length': payload.length } : {}) },
    }, (res) => {
      let text = '';
      // Decoded across chunks, so a character split between two stays whole.
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => {
        const json = String(res.headers['content-type']).startsWith('application/json') && text ? JSON.parse(text) : text;
        resolve({ status: res.statusCode, body: json });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

let writes = 0;
const write = (method, path, body = {}) => call(method, `${WS}${path}`, { body: { ...body, clientRequestId: `w-${++writes}` } });
const windowAround = (ms = Date.now()) => `fromUtc=${new Date(ms - 5 * 86_400_000).toISOString()}&toUtc=${new Date(ms + 25 * 86_400_000).toISOString()}`;
const listed = async (query = '') => (await call('GET', `${WS}/window?${windowAround()}${query}`)).body.items;
const create = (over = {}) => write('POST', '', {
  title: 'Planung', description: '', startsAtUtc: new Date(Date.now() + 3_600_000).toISOString(),
  endsAtUtc: new Date(Date.now() + 7_200_000).toISOString(), visibility: 'workspace', channelId: null, channelScoped: false,
  startImmediately: false, recurrence: null, participantMembershipIds: [], lobbyEnabled: false, ...over,
});

test('the month window lists the sample meetings, by channel too, and a weekly series becomes one meeting per occurrence', async () => {
  const all = await listed();
  assert.deepEqual(all.map((m) => m.title), ['Rückblick März', 'Studio-Daily', 'Entwurfsrunde', 'Kundentermin Hafenwerk']);
  assert.deepEqual((await listed('&channelId=ch-local-design')).map((m) => m.title), ['Entwurfsrunde']);
  assert.equal((await call('GET', `${WS}/window?fromUtc=x&toUtc=y`)).status, 400);

  const series = await create({ title: 'Jour fixe', recurrence: { frequency: 'weekly', interval: 1, count: 3, timeZone: 'Europe/Berlin' } });
  assert.equal(series.status, 201);
  const again = await call('POST', WS, { body: { clientRequestId: `w-${writes}` } });
  assert.deepEqual(again.body, series.body, 'a retried create answers the first one');
  const starts = (await listed()).filter((m) => m.title === 'Jour fixe').map((m) => Date.parse(m.startsAtUtc));
  assert.deepEqual(starts.map((at) => at - starts[0]), [0, 7 * 86_400_000, 14 * 86_400_000]);
  assert.equal((await create({ endsAtUtc: new Date(Date.now()).toISOString() })).status, 422);
});

test('a join authority names a Janus room on the gateway, renews with the previous token, and its session answers', async () => {
  const live = (await listed()).find((m) => m.status === 'live');
  const granted = await call('POST', `${WS}/${live.meetingId}/join-authority`, { body: {} });
  assert.equal(granted.status, 200);
  const authority = granted.body;
  assert.deepEqual([authority.meetingId, authority.roomId, authority.role], [live.meetingId, live.meetingId, 'publisher']);
  const endpoint = new URL(authority.roomSessionEndpoint);
  assert.equal(endpoint.host, MEDIA_GATEWAY_HOST);
  assert.ok(endpoint.pathname.includes(encodeURIComponent(authority.roomId)));
  assert.ok(authority.mediaPermissions.includes('send-screen'));

  const session = await call('POST', `https://${endpoint.host}${endpoint.pathname}?role=publisher`, { token: authority.token, body: {} });
  assert.equal(session.status, 200);
  assert.equal(session.body.room, rooms.rooms.get(authority.roomId).room);
  assert.equal(session.body.pin, rooms.rooms.get(authority.roomId).pin);
  const exists = await rooms.request(async (send) => {
    const id = (await send({ janus: 'create' })).data.id;
    const handle = (await send({ janus: 'attach', session_id: id, plugin: 'janus.plugin.videoroom' })).data.id;
    const answer = await send({ janus: 'message', session_id: id, handle_id: handle, body: { request: 'exists', room: session.body.room } });
    await send({ janus: 'destroy', session_id: id });
    return answer.plugindata.data.exists;
  });
  assert.equal(exists, true);

  const renewed = await call('POST', `${WS}/${live.meetingId}/renew-authority`, { body: { previousToken: authority.token } });
  assert.equal(renewed.status, 200);
  assert.notEqual(renewed.body.token, authority.token);
  assert.equal((await call('POST', `${WS}/${live.meetingId}/renew-authority`, { body: { previousToken: 'forged' } })).status, 401);
});

test('the lobby holds an uninvited member until admitted, a declined one cannot join, and participants come in pages', async () => {
  const hafenwerk = (await listed()).find((m) => m.title === 'Kundentermin Hafenwerk');
  // Two days ahead: not joinable yet, but the lobby answers.
  const asked = await write('POST', `/${hafenwerk.meetingId}/lobby/request`);
  assert.deepEqual(asked.body, { admissionStatus: 'waiting' });
  const own = (await call('GET', `${WS}/${hafenwerk.meetingId}/participants?limit=100`)).body.items.find((p) => p.membershipId === 'mem-local-owner');
  assert.equal(own.admissionStatus, 'waiting');

  const lobby = await create({ lobbyEnabled: true, startImmediately: true, startsAtUtc: new Date().toISOString() });
  const id = lobby.body.meetingId;
  assert.equal(lobby.body.status, 'live');
  assert.equal((await write('POST', `/${id}/response`, { response: 'declined' })).status, 200);
  assert.equal((await call('POST', `${WS}/${id}/join-authority`, { body: {} })).status, 403);

  for (let i = 1; i <= 104; i += 1) await write('PUT', `/${id}/participants/mem-local-crew-${String(i).padStart(3, '0')}`, { role: 'attendee' });
  const first = (await call('GET', `${WS}/${id}/participants?limit=100`)).body;
  const second = (await call('GET', `${WS}/${id}/participants?limit=100&cursor=${first.nextCursor}`)).body;
  assert.deepEqual([first.items.length, second.items.length, second.nextCursor], [100, 5, null]);
  const kept = await write('DELETE', `/${id}/participants/mem-local-owner`);
  assert.equal(kept.status, 409, 'the organizer stays');
  assert.equal((await write('POST', `/${id}/lobby/mem-local-crew-001`, { admissionStatus: 'rejected' })).body.admissionStatus, 'rejected');
  assert.ok((await write('POST', `/${id}/hand`, { raised: true })).body.handRaisedAtUtc);
});

test('breakout rooms open, take assignments and have their own authority; a recording downloads from the bucket once', async () => {
  const live = (await listed()).find((m) => m.status === 'live');
  const room = (await write('POST', `/${live.meetingId}/breakouts`, { name: 'Gruppe A' })).body;
  assert.equal((await call('POST', `${WS}/${live.meetingId}/breakouts/${room.breakoutRoomId}/join-authority`, { body: {} })).status, 409);
  const stale = await write('PATCH', `/${live.meetingId}/breakouts/${room.breakoutRoomId}`, { name: 'Gruppe A', status: 'open', expectedVersion: 0 });
  assert.equal(stale.status, 409);
  const opened = (await write('PATCH', `/${live.meetingId}/breakouts/${room.breakoutRoomId}`, { name: 'Gruppe A', status: 'open', expectedVersion: 1 })).body;
  assert.equal(opened.status, 'open');
  await write('PUT', `/${live.meetingId}/breakout-assignments/mem-local-jonas`, { breakoutRoomId: room.breakoutRoomId });
  assert.deepEqual((await call('GET', `${WS}/${live.meetingId}/breakouts`)).body.assignments, [{ membershipId: 'mem-local-jonas', breakoutRoomId: room.breakoutRoomId }]);
  const breakout = (await call('POST', `${WS}/${live.meetingId}/breakouts/${room.breakoutRoomId}/join-authority`, { body: {} })).body;
  assert.deepEqual([breakout.breakoutRoomId, breakout.roomId], [room.breakoutRoomId, room.breakoutRoomId]);

  assert.equal((await write('POST', `/${live.meetingId}/recordings`, {})).status, 422, 'consent is required');
  const recording = (await write('POST', `/${live.meetingId}/recordings`, { participantConsentConfirmed: true })).body;
  assert.equal(recording.status, 'recording');
  await write('POST', `/${live.meetingId}/recordings/${recording.recordingId}/stop`);
  const plan = (await call('POST', `${WS}/${live.meetingId}/recordings/${recording.recordingId}/download-plan`, { body: {} })).body;
  const url = new URL(plan.downloadUrl);
  assert.equal(url.host, WORKSPACE_BUCKET_HOST);
  assert.ok(Date.parse(plan.expiresAtUtc) > Date.now());
  const object = await call('GET', url.href);
  assert.deepEqual([object.status, object.body], [200, `Aufzeichnung ${recording.recordingId}.webm\n`]);
  url.searchParams.set('X-Amz-Expires', String(Number(url.searchParams.get('X-Amz-Expires')) + 60));
  assert.equal((await call('GET', url.href)).status, 403, 'a changed expiry breaks the signature');

  const calendar = await call('GET', `${WS}/${live.meetingId}/calendar.ics`);
  assert.match(calendar.body, /SUMMARY:Studio-Daily/);
});
