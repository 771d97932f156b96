// The local service's live transcription of meetings: start, segments, polling and stop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createService } from './service.mjs';
import { meetingsOf } from './routes/workspaceMeetings.mjs';
import { leases, workspaceData } from './routes/workspaceSample.mjs';

let server;
let base;
let service;
const NORDLICHT = '/api/workspaces/v1/ws-local-nordlicht';
const HAFENWERK = '/api/workspaces/v1/ws-local-hafenwerk';
let requestIds = 0;
let standup;
let mine;
let foreign;

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  const expiresAt = Date.now() + 600_000;
  leases({ store: service.store }).set('lease-nordlicht', { workspaceId: 'ws-local-nordlicht', expiresAt });
  leases({ store: service.store }).set('lease-hafenwerk', { workspaceId: 'ws-local-hafenwerk', expiresAt });
  // The user owns Nordlicht, whose live sample meeting Jonas joins, and is a plain member of
  // Hafenwerk, with a meeting of the user's own and one that someone else organizes.
  const [nordlicht, hafenwerk] = workspaceData({ store: service.store }).workspaces;
  standup = meetingsOf(nordlicht).find((meeting) => meeting.status === 'live').meetingId;
  const schedule = async () => (await call('POST', `${HAFENWERK}/meetings`, {
    title: 'Abstimmung', description: '', startsAtUtc: new Date().toISOString(), endsAtUtc: new Date(Date.now() + 3_600_000).toISOString(),
    visibility: 'workspace', channelId: null, channelScoped: false, startImmediately: true, recurrence: null,
    participantMembershipIds: [], lobbyEnabled: false, clientRequestId: requestId(),
  })).json.meetingId;
  mine = await schedule();
  foreign = await schedule();
  meetingsOf(hafenwerk).find((meeting) => meeting.meetingId === foreign).organizerMembershipId = 'mem-local-someone';
});
after(() => server.close());

async function call(method, path, body, lease = path.startsWith(HAFENWERK) ? 'lease-hafenwerk' : 'lease-nordlicht') {
  const response = await fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${lease}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : null };
}

const transcriptions = (workspace, meetingId) => `${workspace}/meetings/${meetingId}/transcriptions`;
const requestId = () => `req-${(requestIds += 1)}`;
const start = (workspace, meetingId, over = {}) =>
  call('POST', transcriptions(workspace, meetingId), { language: 'de', participantNoticeConfirmed: true, clientRequestId: requestId(), ...over });
const segmentBody = (transcription, over = {}) => ({
  transcriptionId: transcription.transcriptionId,
  language: transcription.language,
  text: 'Guten Morgen',
  startedAtUtc: '2024-05-01T10:00:00Z',
  endedAtUtc: '2024-05-01T10:00:04Z',
  ownVoiceConsentConfirmed: true,
  clientRequestId: requestId(),
  ...over,
});

test('a manager starts captions, segments come back newest first and at most 250, and a stop ends them', async () => {
  const path = transcriptions(NORDLICHT, standup);
  assert.deepEqual((await call('GET', `${path}/active`)).json, { active: null });

  const started = await start(NORDLICHT, standup, { language: 'en' });
  assert.equal(started.status, 201);
  assert.equal(started.json.language, 'en');
  assert.deepEqual((await call('GET', `${path}/active`)).json.active, started.json);
  assert.equal((await start(NORDLICHT, standup)).status, 409);

  const own = segmentBody(started.json, { text: '  Hello all  ' });
  const posted = await call('POST', `${path}/${started.json.transcriptionId}/segments`, own);
  assert.equal(posted.status, 201);
  assert.deepEqual(
    [posted.json.speakerMembershipId, posted.json.text, posted.json.startedAtUtc, posted.json.endedAtUtc],
    ['mem-local-owner', 'Hello all', '2024-05-01T10:00:00.000Z', '2024-05-01T10:00:04.000Z'],
  );
  // A retried post answers the first segment again instead of adding a second one.
  assert.equal((await call('POST', `${path}/${started.json.transcriptionId}/segments`, own)).json.segmentId, posted.json.segmentId);

  for (let i = 1; i <= 250; i += 1) {
    const scripted = await call('POST', `/__local/workspaces/ws-local-nordlicht/meetings/${standup}/transcription-segments`, { text: `Satz ${i}` });
    assert.equal(scripted.status, 201);
  }
  const segments = (await call('GET', `${path}/${started.json.transcriptionId}/segments?limit=250`)).json.items;
  assert.equal(segments.length, 250);
  assert.deepEqual([segments[0].text, segments[0].speakerMembershipId, segments[249].text], ['Satz 250', 'mem-local-jonas', 'Satz 1']);

  const stopped = await call('POST', `${path}/${started.json.transcriptionId}/stop`, { clientRequestId: requestId() });
  assert.equal(stopped.status, 200);
  assert.deepEqual((await call('GET', `${path}/active`)).json, { active: null });
  const late = await call('POST', `${path}/${started.json.transcriptionId}/segments`, segmentBody(started.json));
  assert.equal(late.status, 409);
  // The transcript stays readable after the stop.
  assert.equal((await call('GET', `${path}/${started.json.transcriptionId}/segments?limit=1`)).json.items[0].text, 'Satz 250');
});

test('refusals: rights, consent, the transcript of the path and the meeting', async () => {
  assert.equal((await start(HAFENWERK, foreign)).status, 403);
  assert.equal((await start(HAFENWERK, mine, { participantNoticeConfirmed: false })).status, 422);
  assert.equal((await start(HAFENWERK, mine, { language: 'fr' })).status, 422);
  assert.equal((await start(HAFENWERK, 'meet-missing')).status, 404);
  assert.equal((await call('GET', `${transcriptions(HAFENWERK, mine)}/active`, undefined, 'lease-nordlicht')).status, 401);

  const started = (await start(HAFENWERK, mine)).json;
  const segments = `${transcriptions(HAFENWERK, mine)}/${started.transcriptionId}/segments`;
  const refused = [
    [{ ownVoiceConsentConfirmed: false }, 422],
    [{ text: '   ' }, 422],
    [{ text: 'x'.repeat(2001) }, 422],
    [{ language: 'en' }, 422],
    [{ transcriptionId: 'trn-other' }, 422],
    [{ endedAtUtc: '2024-05-01T09:59:59Z' }, 422],
    [{ startedAtUtc: 'gestern' }, 422],
  ];
  for (const [over, status] of refused) {
    assert.equal((await call('POST', segments, segmentBody(started, over))).status, status, JSON.stringify(over));
  }
  assert.equal((await call('POST', `${transcriptions(HAFENWERK, mine)}/trn-unknown/stop`, { clientRequestId: requestId() })).status, 404);
  assert.deepEqual((await call('GET', `${segments}?limit=250`)).json, { items: [] });
});
