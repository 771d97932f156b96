// The local service's direct and group conversations of the sample workspace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createService } from './service.mjs';
import { leases } from './routes/workspaceSample.mjs';

let server;
let base;
const WS = '/api/workspaces/v1/ws-local-nordlicht';
const C = `${WS}/conversations`;
const lease = 'test-lease';
const ME = 'mem-local-owner';

before(async () => {
  const service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  leases({ store: service.store }).set(lease, { workspaceId: 'ws-local-nordlicht', expiresAt: Date.now() + 600_000 });
});
after(() => server.close());

async function call(method, path, body, token = lease) {
  const response = await fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : null };
}

const post = (conversationId, text, clientRequestId, over = {}) =>
  call('POST', `${C}/${conversationId}/messages`, { text, parentMessageId: null, attachmentFileIds: [], clientRequestId, expectedMembershipId: ME, ...over });

test('the member lists their conversations in pages, and a conversation reads through the channel route', async () => {
  const first = await call('GET', `${C}?limit=1`);
  assert.deepEqual(first.json.items.map((c) => c.conversationId), ['conv-local-jonas']);
  const second = await call('GET', `${C}?limit=1&cursor=${first.json.nextCursor}`);
  assert.deepEqual([second.json.items[0].kind, second.json.items[0].name, second.json.nextCursor], ['group', 'Entwurfsrunde', null]);
  const asChannel = await call('GET', `${WS}/channels/conv-local-review`);
  assert.deepEqual([asChannel.json.channelId, asChannel.json.workspaceId, asChannel.json.kind], ['conv-local-review', 'ws-local-nordlicht', 'group']);
  assert.equal((await call('GET', `${C}?limit=100`, undefined, 'no-lease')).status, 401);
});

test('starting conversations: one direct conversation per pair, and groups need two others and a name', async () => {
  const again = await call('POST', C, { kind: 'direct', name: null, participantMembershipIds: ['mem-local-jonas'], clientRequestId: 'd1' });
  assert.deepEqual([again.status, again.json.conversationId], [201, 'conv-local-jonas']);
  const fresh = await call('POST', C, { kind: 'direct', name: null, participantMembershipIds: ['mem-local-crew-002'], clientRequestId: 'd2' });
  assert.deepEqual(fresh.json.participantMembershipIds, [ME, 'mem-local-crew-002']);
  const retried = await call('POST', C, { kind: 'direct', name: null, participantMembershipIds: ['mem-local-crew-002'], clientRequestId: 'd2' });
  assert.equal(retried.json.conversationId, fresh.json.conversationId);
  const refused = [
    { kind: 'direct', participantMembershipIds: [] },
    { kind: 'direct', participantMembershipIds: ['mem-unknown'] },
    { kind: 'group', name: 'Team', participantMembershipIds: ['mem-local-jonas'] },
    { kind: 'group', name: ' A ', participantMembershipIds: ['mem-local-jonas', 'mem-local-crew-003'] },
    { kind: 'channel', participantMembershipIds: ['mem-local-jonas'] },
  ];
  for (const [i, body] of refused.entries()) {
    assert.equal((await call('POST', C, { name: null, ...body, clientRequestId: `bad-${i}` })).status, 422, JSON.stringify(body));
  }
  const group = await call('POST', C, { kind: 'group', name: ' Skizzen ', participantMembershipIds: ['mem-local-jonas', 'mem-local-crew-003'], clientRequestId: 'g1' });
  assert.deepEqual([group.json.name, group.json.participantMembershipIds.length], ['Skizzen', 3]);
});

test('a message is posted once per request id, pinned, read and reacted to', async () => {
  const sent = await post('conv-local-jonas', ' Hallo Jonas ', 'm1');
  assert.deepEqual([sent.status, sent.json.text, sent.json.channelId], [201, 'Hallo Jonas', 'conv-local-jonas']);
  assert.equal((await post('conv-local-jonas', 'Hallo Jonas', 'm1')).json.messageId, sent.json.messageId);
  const page = await call('GET', `${C}/conv-local-jonas/messages?limit=100`);
  assert.deepEqual(page.json.items.map((m) => m.messageId), [sent.json.messageId, 'msg-local-dm-2', 'msg-local-dm-1']);
  assert.equal((await post('conv-local-jonas', 'x', 'm2', { expectedMembershipId: 'mem-other' })).status, 409);
  assert.equal((await post('conv-local-jonas', '   ', 'm3')).status, 422);
  assert.equal((await post('conv-unknown', 'x', 'm4')).status, 404);

  const pinned = await call('PUT', `${C}/conv-local-jonas/messages/msg-local-dm-1/pin`, { clientRequestId: 'p1' });
  assert.deepEqual([pinned.json.isPinned, pinned.json.version], [true, 2]);

  const unread = await call('GET', `${C}/conv-local-jonas/read-state`);
  assert.deepEqual(unread.json, {
    workspaceId: 'ws-local-nordlicht', channelId: 'conv-local-jonas', membershipId: ME, unreadCount: 1, lastReadMessageId: null, lastReadAtUtc: null,
  });
  const read = await call('PUT', `${C}/conv-local-jonas/read-state`, { lastReadMessageId: 'msg-local-dm-1', clientRequestId: 'r1' });
  assert.deepEqual([read.json.unreadCount, read.json.lastReadMessageId], [0, 'msg-local-dm-1']);

  const reacted = await call('PUT', `${C}/conv-local-jonas/messages/msg-local-dm-1/reactions`, { emoji: '👍', clientRequestId: 'e1' });
  assert.deepEqual(reacted.json.map((r) => r.emoji), ['👍']);
  await call('DELETE', `${C}/conv-local-jonas/messages/msg-local-dm-1/reactions`, { emoji: '👍', clientRequestId: 'e2' });
  assert.deepEqual((await call('GET', `${C}/conv-local-jonas/messages/msg-local-dm-1/reactions`)).json, []);
});

test('while sending is refused, posts fail with the chosen status and nothing is stored', async () => {
  assert.equal((await call('PUT', '/__local/workspaces/ws-local-nordlicht/conversation-sending', { refuseWith: 200 })).status, 400);
  await call('PUT', '/__local/workspaces/ws-local-nordlicht/conversation-sending', { refuseWith: 503 });
  assert.equal((await post('conv-local-review', 'Später', 'late-1')).status, 503);
  await call('PUT', '/__local/workspaces/ws-local-nordlicht/conversation-sending', { refuseWith: null });
  const accepted = await post('conv-local-review', 'Später', 'late-1');
  assert.equal(accepted.status, 201);
  const page = await call('GET', `${C}/conv-local-review/messages?limit=100`);
  assert.equal(page.json.items.filter((m) => m.text === 'Später').length, 1);
});
