// The local service's workspace files, storage stand-in, threads and notifications.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer, request } from 'node:http';
import { createService } from './service.mjs';
import { leases } from './routes/workspaceSample.mjs';

let server;
let base;
let service;
const WS = '/api/workspaces/v1/ws-local-nordlicht';
const lease = 'test-lease';

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  leases({ store: service.store }).set(lease, { workspaceId: 'ws-local-nordlicht', expiresAt: Date.now() + 600_000 });
});
after(() => server.close());

const call = async (method, path, body, headers = {}) => {
  const response = await fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${lease}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }), ...headers },
    body: body === undefined ? undefined : typeof body === 'string' || body instanceof Buffer ? body : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, headers: response.headers, json: text ? (() => { try { return JSON.parse(text); } catch { return text; } })() : null };
};

// The bucket answers only under its own host name, which fetch cannot set.
function storage(method, url, body, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(base + url.pathname + url.search, { method, headers: { Host: url.hostname, ...headers } }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text: Buffer.concat(chunks).toString() }));
    });
    req.on('error', reject);
    req.end(body);
  });
}

test('a folder of 101 files is read in two pages', async () => {
  const first = await call('GET', `${WS}/files?limit=100&folderId=folder-local-archive`);
  assert.equal(first.json.items.length, 100);
  const second = await call('GET', `${WS}/files?limit=100&folderId=folder-local-archive&cursor=${first.json.nextCursor}`);
  assert.deepEqual([second.json.items.length, second.json.nextCursor], [1, null]);
});

test('an upload plan, the storage PUT and the completion make a new version that downloads', async () => {
  const bytes = Buffer.from('neue Notizen\n');
  const sha256 = createHash('sha256').update(bytes).digest('hex');
  const plan = await call('POST', `${WS}/files/upload-plan`, {
    fileId: null, folderId: null, name: 'Notizen.txt', contentType: 'text/plain', sizeBytes: bytes.length, sha256,
    isRestricted: false, expectedMetadataVersion: null, clientRequestId: 'plan-1',
  });
  assert.equal(plan.status, 200);
  const url = new URL(plan.json.uploadUrl);
  assert.equal(url.hostname, 'tavelo-workspaces.s3.eu-central-1.amazonaws.com');
  const put = await storage('PUT', url, bytes, { 'Content-Type': 'text/plain' });
  assert.equal(put.status, 200);
  const objectVersionId = put.headers['x-amz-version-id'];
  const done = await call('POST', `${WS}/files/${plan.json.file.fileId}/versions/${plan.json.version.versionId}/complete`, { objectVersionId, clientRequestId: 'plan-1-complete' });
  assert.equal(done.status, 200);
  assert.equal(done.json.currentVersionNumber, 1);
  const download = await call('GET', `${WS}/files/${plan.json.file.fileId}/download`);
  const object = new URL(download.json.downloadUrl);
  assert.match(object.pathname, new RegExp(`-${download.json.versionId}$`));
  const read = await storage('GET', object, undefined, { Range: 'bytes=0-3' });
  assert.equal(read.status, 206);
  assert.equal(read.text, 'neue');
});

test('a thread reply, a reaction and a read notification', async () => {
  const replies = await call('GET', `${WS}/channels/ch-local-general/messages/msg-local-1/replies?limit=50`);
  assert.equal(replies.json.items[0].text, 'Schön, dass ihr da seid.');
  const reacted = await call('PUT', `${WS}/channels/ch-local-general/messages/msg-local-1/reactions`, { emoji: '👍', clientRequestId: 'r1' });
  assert.equal(reacted.json.length, 1);
  const inbox = await call('GET', `${WS}/notifications?limit=50`);
  assert.equal(inbox.json.unreadCount, 1);
  await call('PUT', `${WS}/notifications/ntf-local-1/read`, { clientRequestId: 'n1' });
  assert.equal((await call('GET', `${WS}/notifications?limit=50`)).json.unreadCount, 0);
  const added = await call('POST', '/__local/workspaces/ws-local-nordlicht/notifications', { body: 'Hallo' });
  const after = (await call('GET', `${WS}/notifications?limit=50`)).json;
  assert.deepEqual([after.unreadCount, after.items[0].notificationId, after.items[0].body], [1, added.json.notificationId, 'Hallo']);
  // A link the program would not show the notification with is refused with the form it takes.
  for (const deepLink of ['tavelo://workspace/ws-local-nordlicht/channels/ch-local-general?message=msg-local-1',
    'tavelo://workspace/ws-local-nordlicht/files/file-local-welcome', 'tavelo://workspace/ws-local-nordlicht/notifications']) {
    assert.equal((await call('POST', '/__local/workspaces/ws-local-nordlicht/notifications', { deepLink })).status, 201, deepLink);
  }
  for (const deepLink of ['tavelo://workspace/ws-local-nordlicht/channels/ch-local-general/msg-local-1',
    'tavelo://workspace/other/channels/ch-local-general', 'https://tavelo.app/ws-local-nordlicht', 'tavelo://workspace/ws-local-nordlicht/files/f1?message=m1']) {
    const refused = await call('POST', '/__local/workspaces/ws-local-nordlicht/notifications', { deepLink });
    assert.equal(refused.status, 422, deepLink);
    assert.match(JSON.stringify(refused.json), /deepLink must have the form tavelo:\/\/workspace\/\{workspaceId\}\/channels\|conversations\/\{id\}/);
  }
  const saved = await call('PUT', `${WS}/notifications/quiet-hours`, { quietHours: null, expectedVersion: 1, clientRequestId: 'q1' });
  assert.equal(saved.json.version, 2);
});

test('a channel read state names its workspace, channel and member, as the page checks it', async () => {
  const before = (await call('GET', `${WS}/channels/ch-local-general/read-state`)).json;
  assert.deepEqual(Object.keys(before).sort(), ['channelId', 'lastReadAtUtc', 'lastReadMessageId', 'membershipId', 'unreadCount', 'workspaceId']);
  assert.deepEqual([before.workspaceId, before.channelId, before.lastReadAtUtc], ['ws-local-nordlicht', 'ch-local-general', null]);
  const read = (await call('PUT', `${WS}/channels/ch-local-general/read-state`, { clientRequestId: 'rs1' })).json;
  assert.deepEqual([read.workspaceId, read.membershipId, read.unreadCount], ['ws-local-nordlicht', before.membershipId, 0]);
  assert.ok(!Number.isNaN(Date.parse(read.lastReadAtUtc)));
});

test('a posted attachment carries the uploaded file name, size and version, and an unknown file is refused', async () => {
  const post = (clientRequestId, attachmentFileIds) => call('POST', `${WS}/channels/ch-local-general/messages`, {
    text: '', parentMessageId: null, attachmentFileIds, clientRequestId, expectedMembershipId: 'mem-local-owner',
  });
  const file = (await call('GET', `${WS}/files/file-local-welcome`)).json;
  const posted = await post('att-1', ['file-local-welcome']);
  assert.equal(posted.status, 201);
  assert.deepEqual(posted.json.attachments, [
    { fileId: 'file-local-welcome', name: 'Willkommen.txt', sizeBytes: file.sizeBytes, versionNumber: 1, previewKind: 'text' },
  ]);
  assert.equal((await post('att-2', ['file-missing'])).status, 422);
});
