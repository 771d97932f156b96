// The local service's sign-in contract, over plain HTTP around the same handler.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { createService } from './service.mjs';

let server;
let base;
let service;

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

const call = (method, path, { body, token, headers = {} } = {}) =>
  fetch(base + path, {
    method,
    redirect: 'manual',
    headers: {
      ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
      ...(token ? { Authorization: `Bearer ${token}` } : {}),
      ...headers,
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

const verifier = () => randomBytes(48).toString('base64url');
const challengeOf = (v) => createHash('sha256').update(v).digest('base64url');
const redirectUri = 'http://127.0.0.1:53123/oauth/callback';

function authorizeFields(codeVerifier, overrides = {}) {
  return new URLSearchParams({
    client_id: 'tavelo-desktop',
    redirect_uri: redirectUri,
    state: 'state-1',
    code_challenge: challengeOf(codeVerifier),
    code_challenge_method: 'S256',
    installation_id: 'a'.repeat(32),
    ...overrides,
  });
}

// The authorize page, its confirm form and the redirect: the code for one exchange.
async function confirmedCode(codeVerifier, account) {
  const fields = authorizeFields(codeVerifier);
  const page = await call('GET', `/oauth/authorize?${fields}`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<form method="post" action="\/oauth\/authorize">/);
  fields.set('decision', 'confirm');
  if (account) fields.set('account', account);
  const confirmed = await fetch(`${base}/oauth/authorize`, { method: 'POST', body: fields, redirect: 'manual' });
  assert.equal(confirmed.status, 302);
  const location = new URL(confirmed.headers.get('location'));
  assert.equal(`${location.origin}${location.pathname}`, redirectUri);
  assert.equal(location.searchParams.get('state'), 'state-1');
  return location.searchParams.get('code');
}

const exchangeBody = (code, codeVerifier, overrides = {}) => ({
  grantType: 'authorization_code',
  clientId: 'tavelo-desktop',
  authorizationCode: code,
  codeVerifier,
  redirectUri,
  installationId: 'a'.repeat(32),
  ...overrides,
});

test('sign-in, refresh and logout keep the session lifecycle and log no secret', async () => {
  const codeVerifier = verifier();
  const code = await confirmedCode(codeVerifier);
  const exchanged = await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(code, codeVerifier) });
  assert.equal(exchanged.status, 200);
  const tokens = await exchanged.json();
  assert.deepEqual(Object.keys(tokens), ['accessToken', 'refreshToken', 'expiresInSeconds', 'session']);
  assert.equal(tokens.session.pseudo, 'mara.lindqvist');

  const delegations = await (await call('GET', '/api/mobile/producer-delegations', { token: tokens.accessToken })).json();
  assert.equal(delegations.delegations[0].producerId, 'producer-local-1');

  const renewed = await (await call('POST', '/api/mobile/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).json();
  assert.notEqual(renewed.refreshToken, tokens.refreshToken);
  assert.equal((await call('POST', '/api/mobile/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).status, 401,
    'a refresh token is good once');
  assert.equal((await call('GET', '/api/mobile/account', { token: tokens.accessToken })).status, 401,
    'the old access token ends with its refresh token');

  const logout = await call('POST', '/api/mobile/auth/logout', {
    token: renewed.accessToken,
    body: { installationId: 'a'.repeat(32), refreshToken: renewed.refreshToken, revokeAllForInstallation: true },
  });
  assert.equal(logout.status, 200);
  assert.equal((await call('GET', '/api/mobile/account', { token: renewed.accessToken })).status, 401);

  const log = await (await call('GET', '/__local/log')).json();
  const seen = log.map((entry) => `${entry.method} ${entry.path} ${entry.status}`);
  assert.ok(seen.includes('POST /api/mobile/auth/desktop/token 200'));
  assert.ok(seen.includes('POST /api/mobile/auth/logout 200'));
  const text = JSON.stringify(log);
  for (const secret of [code, codeVerifier, tokens.accessToken, tokens.refreshToken, renewed.refreshToken]) {
    assert.ok(!text.includes(secret), 'the log holds no code or token');
  }
});

test('the authorize page signs in the local user chosen there, and a refresh keeps that user', async () => {
  const codeVerifier = verifier();
  const code = await confirmedCode(codeVerifier, 'local-user-2');
  const tokens = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(code, codeVerifier) })).json();
  assert.deepEqual([tokens.session.userId, tokens.session.pseudo], ['local-user-2', 'jonas.berg']);
  const renewed = await (await call('POST', '/api/mobile/auth/refresh', { body: { refreshToken: tokens.refreshToken } })).json();
  const account = await (await call('GET', '/api/mobile/account', { token: renewed.accessToken })).json();
  assert.deepEqual([renewed.session.userId, account.userId, account.email], ['local-user-2', 'local-user-2', 'jonas@example.test']);

  const fields = authorizeFields(verifier());
  fields.set('decision', 'confirm');
  fields.set('account', 'local-user-404');
  assert.equal((await fetch(`${base}/oauth/authorize`, { method: 'POST', body: fields, redirect: 'manual' })).status, 400);
});

test('the code exchange refuses what the authorize step did not grant', async () => {
  const cases = [
    ['another verifier', (code) => exchangeBody(code, verifier())],
    ['another redirect', (code, v) => exchangeBody(code, v, { redirectUri: 'http://127.0.0.1:1/oauth/callback' })],
    ['another installation', (code, v) => exchangeBody(code, v, { installationId: 'b'.repeat(32) })],
    ['an unknown code', (_code, v) => exchangeBody('made-up', v)],
  ];
  for (const [name, body] of cases) {
    const codeVerifier = verifier();
    const code = await confirmedCode(codeVerifier);
    const refused = await call('POST', '/api/mobile/auth/desktop/token', { body: body(code, codeVerifier) });
    assert.equal(refused.status, 400, name);
    assert.ok((await refused.json()).detail, name);
  }
  const codeVerifier = verifier();
  const code = await confirmedCode(codeVerifier);
  assert.equal((await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(code, codeVerifier) })).status, 200);
  assert.equal((await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(code, codeVerifier) })).status, 400,
    'a code is good for one exchange');
});

test('the authorize page sends codes only to a loopback callback and answers a refusal', async () => {
  for (const target of ['https://evil.example/oauth/callback', 'http://localhost:5000/oauth/callback', 'http://127.0.0.1:5000/other']) {
    const page = await call('GET', `/oauth/authorize?${authorizeFields(verifier(), { redirect_uri: target })}`);
    assert.equal(page.status, 400, target);
  }
  const fields = authorizeFields(verifier());
  fields.set('decision', 'deny');
  const denied = await fetch(`${base}/oauth/authorize`, { method: 'POST', body: fields, redirect: 'manual' });
  const location = new URL(denied.headers.get('location'));
  assert.equal(location.searchParams.get('code'), null);
  assert.equal(location.searchParams.get('error'), 'access_denied');
});

test('scripted state shows in the account and the routes want a session', async () => {
  assert.equal((await call('GET', '/api/mobile/account')).status, 401);
  const scripted = await call('POST', '/__local/state', { body: { account: { ...(await (await call('GET', '/__local/state')).json()).account, pseudo: 'jo.test' } } });
  assert.equal(scripted.status, 200);
  assert.equal((await call('POST', '/__local/state', { body: { nonsense: 1 } })).status, 400);
  const codeVerifier = verifier();
  const tokens = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(await confirmedCode(codeVerifier), codeVerifier) })).json();
  assert.equal(tokens.session.pseudo, 'jo.test');
  assert.equal((await (await call('GET', '/api/mobile/account', { token: tokens.accessToken })).json()).pseudo, 'jo.test');
  assert.equal((await call('GET', '/api/mobile/nowhere', { token: tokens.accessToken })).status, 404);
  await call('POST', '/__local/reset');
});

test('the sample workspace is listed with the session and opened only with its lease', async () => {
  assert.equal((await call('GET', '/api/workspaces/v1?limit=100')).status, 401);
  const codeVerifier = verifier();
  const tokens = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(await confirmedCode(codeVerifier), codeVerifier) })).json();
  const list = await (await call('GET', '/api/workspaces/v1?limit=100', { token: tokens.accessToken })).json();
  assert.equal(list.pendingInvitations.length, 1);
  const next = await (await call('GET', `/api/workspaces/v1?limit=100&cursor=${list.nextCursor}`, { token: tokens.accessToken })).json();
  assert.equal(next.nextCursor, null, 'the sample list comes in two pages');
  assert.deepEqual(next.pendingInvitations, []);
  const [{ workspaceId }] = list.items;
  const base = `/api/workspaces/v1/${workspaceId}`;
  assert.equal((await call('POST', '/api/workspaces/v1/ws-unknown/session', { token: tokens.accessToken })).status, 404);
  const lease = await (await call('POST', `${base}/session`, { token: tokens.accessToken })).json();
  assert.equal(lease.access.workspaceId, workspaceId);
  assert.equal((await call('GET', `${base}/bootstrap`, { token: tokens.accessToken })).status, 401, 'the identity token is no lease');
  const bootstrap = await (await call('GET', `${base}/bootstrap`, { token: lease.accessToken })).json();
  assert.equal(bootstrap.currentMembership.userId, tokens.session.userId);
  assert.ok((await (await call('GET', `${base}/channels?limit=100`, { token: lease.accessToken })).json()).items.length > 0);
  assert.ok((await (await call('GET', `${base}/teams?limit=100`, { token: lease.accessToken })).json()).items.length > 0);
  await call('POST', '/__local/reset');
  assert.equal((await call('GET', `${base}/teams?limit=100`, { token: lease.accessToken })).status, 401, 'a reset ends the lease');
});

test('a channel message is stored once per request id and only for the member who queued it', async () => {
  const codeVerifier = verifier();
  const tokens = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(await confirmedCode(codeVerifier), codeVerifier) })).json();
  const base = '/api/workspaces/v1/ws-local-nordlicht';
  const lease = await (await call('POST', `${base}/session`, { token: tokens.accessToken })).json();
  const path = `${base}/channels/ch-local-design/messages`;
  const body = { text: ' Hallo ', parentMessageId: null, clientRequestId: 'req-1', attachmentFileIds: [], expectedMembershipId: lease.access.membershipId };
  const first = await (await call('POST', path, { token: lease.accessToken, body })).json();
  const again = await (await call('POST', path, { token: lease.accessToken, body })).json();
  assert.equal(again.messageId, first.messageId);
  assert.equal(first.text, 'Hallo');
  const stranger = await call('POST', path, { token: lease.accessToken, body: { ...body, clientRequestId: 'req-2', expectedMembershipId: 'mem-other' } });
  assert.equal(stranger.status, 409);
  assert.equal((await stranger.json()).errorCode, 'membership-changed');
  const listed = await (await call('GET', `${path}?limit=100`, { token: lease.accessToken })).json();
  assert.deepEqual(listed.items.map((message) => message.messageId), [first.messageId]);
  await call('PUT', `${base}/activity/presence`, { token: lease.accessToken, body: { availability: 'away' } });
  const presence = await (await call('GET', `${base}/activity/presence`, { token: lease.accessToken })).json();
  assert.equal(presence.items.find((entry) => entry.membershipId === lease.access.membershipId).availability, 'away');
  await call('POST', '/__local/reset');
});

test('the chat list preview follows an edit and a deletion of the newest message, as it follows a send', async () => {
  const codeVerifier = verifier();
  const { accessToken: token } = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(await confirmedCode(codeVerifier), codeVerifier) })).json();
  const conversationPath = '/api/mobile/messenger/conversations/local-conversation-1';
  const preview = async () => (await (await call('GET', '/api/mobile/messenger/conversations', { token })).json()).items[0].lastConversationInfo;
  const send = async (messageText) =>
    (await (await call('POST', `${conversationPath}/messages`, { token, body: { messageText, clientMessageId: messageText } })).json()).messageId;
  assert.equal(await preview(), 'Bis morgen!');
  const older = await send('Erste Fassung');
  const newest = await send('Zweite Fassung');
  assert.equal(await preview(), 'Zweite Fassung');

  assert.equal((await call('PATCH', `/api/mobile/messenger/messages/${older}`, { token, body: { messageText: 'Älter, bearbeitet' } })).status, 200);
  assert.equal(await preview(), 'Zweite Fassung', 'an older message is no preview');
  assert.equal((await call('PATCH', `/api/mobile/messenger/messages/${newest}`, { token, body: { messageText: 'Bearbeitet' } })).status, 200);
  assert.equal(await preview(), 'Bearbeitet');
  assert.equal((await call('DELETE', `/api/mobile/messenger/messages/${newest}/everyone`, { token })).status, 200);
  assert.equal(await preview(), 'Nachricht gelöscht');
  assert.equal((await call('DELETE', `/api/mobile/messenger/messages/${newest}`, { token })).status, 200);
  assert.equal(await preview(), 'Älter, bearbeitet', 'a message deleted for the user leaves the one before it');
  await call('POST', '/__local/reset');
});

test('the sample workspace answers the tasks, calendar and administration routes and keeps no SCIM token', async () => {
  const codeVerifier = verifier();
  const tokens = await (await call('POST', '/api/mobile/auth/desktop/token', { body: exchangeBody(await confirmedCode(codeVerifier), codeVerifier) })).json();
  const base = '/api/workspaces/v1/ws-local-nordlicht';
  const { accessToken: lease } = await (await call('POST', `${base}/session`, { token: tokens.accessToken })).json();
  const get = async (path) => (await call('GET', `${base}${path}`, { token: lease })).json();
  const send = (method, path, body) => call(method, `${base}${path}`, { token: lease, body: { clientRequestId: randomBytes(8).toString('hex'), ...body } });

  const bootstrap = await get('/bootstrap');
  assert.ok(bootstrap.members.length > 100);
  assert.deepEqual(bootstrap.capabilities, ['members.invite', 'members.manage']);

  const [task] = (await get('/tasks?limit=100')).items;
  const moved = await (await send('PUT', `/tasks/${task.taskId}/status`, { status: 'done', expectedVersion: task.version })).json();
  assert.equal(moved.status, 'done');
  assert.equal((await send('PUT', `/tasks/${task.taskId}/status`, { status: 'todo', expectedVersion: task.version })).status, 409, 'a stale version is refused');

  const range = `fromUtc=${encodeURIComponent('2026-03-23T00:00:00.000Z')}&toUtc=${encodeURIComponent('2026-03-30T00:00:00.000Z')}`;
  const week = await get(`/calendar?${range}`);
  const standup = week.items.find((item) => item.eventId === 'evt-local-standup');
  assert.equal(standup.startsAtUtc, '2026-03-23T08:30:00.000Z');
  assert.equal(standup.seriesStartsAtUtc, '2024-01-01T08:30:00.000Z');
  assert.equal(week.items.find((item) => item.source === 'meeting').canEdit, false);
  const ics = await call('GET', `${base}/calendar/calendar.ics?${range}`, { token: lease });
  assert.match(ics.headers.get('content-type'), /^text\/calendar/);
  assert.match(await ics.text(), /SUMMARY:Studio-Standup/);

  const crew = await get('/teams/team-local-crew/members?limit=100');
  const rest = await get(`/teams/team-local-crew/members?limit=100&cursor=${crew.nextCursor}`);
  assert.equal(crew.items.length + rest.items.length, 111);
  assert.equal(rest.nextCursor, null);

  const resolve = (body) => send('POST', '/invitations/email/resolve', { email: 'nina@example.test', supportsAccountSelection: true, role: 'member', teamIds: ['team-local-all'], ...body });
  const choice = await (await resolve({})).json();
  assert.equal(choice.kind, 'selectionRequired');
  assert.equal(choice.candidates.length, 2);
  assert.equal((await (await resolve({ inviteeUserId: choice.candidates[1].userId })).json()).kind, 'invitationSent');
  assert.equal((await resolve({ role: 'guest', teamIds: [] })).status, 422);

  const created = await (await send('POST', '/governance/scim-tokens', { name: 'Entra SCIM' })).json();
  assert.match(created.accessToken, /^scim_/);
  assert.ok(!('accessToken' in (await get('/governance/scim-tokens?limit=100')).items[0]));
  const kept = JSON.stringify(await (await call('GET', '/__local/state')).json()) + JSON.stringify(await (await call('GET', '/__local/log')).json());
  assert.ok(!kept.includes(created.accessToken), 'neither the state nor the request log holds the token');
  await call('POST', '/__local/reset');
});

test('a held request, a sample picture of the content host too, is answered only after the test releases it', async () => {
  assert.equal((await call('POST', '/__local/holds', { body: { method: 'GET', path: '/__local/health' } })).status, 400);
  for (const [path, status] of [['/api/mobile/account', 401], ['/__local/library/atelier.jpg', 200]]) {
    assert.equal((await call('POST', '/__local/holds', { body: { method: 'GET', path } })).status, 200);
    let answered = false;
    const held = call('GET', path).then((res) => {
      answered = true;
      return res.status;
    });
    const arrived = async () => (await (await call('GET', '/__local/holds')).json())[0]?.arrived;
    for (let i = 0; i < 100 && (await arrived()) !== 1; i += 1) await new Promise((resolve) => setTimeout(resolve, 10));
    assert.equal(await arrived(), 1, path);
    assert.equal(answered, false, path);
    assert.deepEqual(await (await call('POST', '/__local/holds/release', { body: { method: 'GET', path } })).json(), { arrived: 1 });
    assert.equal(await held, status, path);
    assert.equal((await call('GET', path)).status, status, path);
  }
});

test('an answer a test sets replaces the service\'s own for its method and path until cleared', async () => {
  const path = '/api/mobile/messenger/conversations';
  const { accessToken } = service.store.issueTokens('d'.repeat(32));
  const read = async () => {
    const res = await call('GET', `${path}?filter=all&page=1&pageSize=30`, { token: accessToken });
    return { status: res.status, type: res.headers.get('content-type'), bytes: Buffer.from(await res.arrayBuffer()) };
  };
  const own = await read();
  const first = JSON.parse(own.bytes).items[0].counterpartDisplayName;
  const set = (answer, options = {}) => call('POST', '/__local/answers', { body: { method: 'GET', path, answer, ...options } });
  assert.equal((await set('unknown')).status, 400);

  await set('html');
  assert.match((await read()).type, /^text\/html/);
  await set('truncated');
  assert.deepEqual((await read()).bytes, own.bytes.subarray(0, Math.floor(own.bytes.length / 2)));
  await set('ill-formed-byte', { field: 'counterpartDisplayName' });
  const spoilt = (await read()).bytes;
  assert.equal(spoilt.length, own.bytes.length + 1);
  assert.equal(JSON.parse(spoilt.toString('utf8')).items[0].counterpartDisplayName.replace('\uFFFD', ''), first);
  await set('long-text', { field: 'counterpartDisplayName', length: 1000 });
  assert.equal(JSON.parse((await read()).bytes).items[0].counterpartDisplayName.length, 1000);
  await set('deep', { depth: 3 });
  assert.equal((await read()).bytes.toString(), '[[[]]]');

  assert.deepEqual(await (await call('GET', '/__local/answers')).json(), [{ key: `GET ${path}`, kind: 'deep', arrived: 1 }]);
  assert.deepEqual(await (await call('POST', '/__local/answers/clear', { body: { method: 'GET', path } })).json(), { arrived: 1 });
  assert.deepEqual((await read()).bytes, own.bytes);
});

test('deleting one user\'s account ends only that user\'s sessions', async () => {
  const mine = service.store.issueTokens('b'.repeat(32), 'local-user-2');
  const other = service.store.issueTokens('c'.repeat(32));
  const deletion = { confirmPermanentDeletion: true, operationId: 'op-delete-2', receiptSecret: 's'.repeat(32) };
  assert.equal((await call('DELETE', '/api/mobile/account', { body: deletion, token: mine.accessToken })).status, 202);
  assert.equal((await call('GET', '/api/mobile/account', { token: mine.accessToken })).status, 401);
  assert.equal(service.store.refresh(mine.refreshToken), null);
  assert.equal((await call('GET', '/api/mobile/account', { token: other.accessToken })).status, 200);
  await call('POST', '/__local/reset');
});

test('the documents connector links by device code, rotates its refresh token, and answers unknown routes without words of its own', async () => {
  const auth = '/api/tavelo-documents-connector/auth';
  const post = async (path, body) => {
    const res = await call('POST', path, { body });
    return { status: res.status, body: await res.json() };
  };
  const started = await post(`${auth}/device/start`, { clientId: 'tavelo-desktop', requestId: 'r1' });
  assert.equal(started.status, 200);
  const poll = () => post(`${auth}/device/token`, { clientId: 'tavelo-desktop', deviceCode: started.body.deviceCode, requestId: 'r2' });
  assert.equal((await poll()).body.errorCode, 'tavelo_documents_authorization_pending');
  // As the development program hands it to the browser: through the forwarding route.
  const address = new URL(started.body.verificationUriComplete);
  const page = await call('GET', `/__local/hosts/${address.hostname}${address.pathname}${address.search}`);
  assert.match(await page.text(), new RegExp(started.body.userCode));
  assert.equal((await post(`${auth}/device/verify`, { user_code: started.body.userCode })).status, 200);
  const linked = await poll();
  assert.deepEqual(Object.keys(linked.body).slice(0, 2), ['token', 'refreshToken']);
  const bootstrap = await call('GET', '/api/tavelo-documents-connector/documents/bootstrap', { token: linked.body.token });
  assert.equal((await bootstrap.json()).libraries.length, 1);
  const refreshed = await post(`${auth}/refresh`, { refreshToken: linked.body.refreshToken, requestId: 'r3' });
  assert.equal(refreshed.status, 200);
  assert.equal((await post(`${auth}/refresh`, { refreshToken: linked.body.refreshToken, requestId: 'r4' })).status, 401);
  const unknown = await post(`${auth}/device/elsewhere`, {});
  assert.equal(unknown.status, 404);
  assert.equal(unknown.body.detail, undefined);
  await call('POST', '/__local/reset');
});
