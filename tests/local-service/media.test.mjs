// The local service's media routes: upload plans against the bucket stand-in, confirms,
// posting and sharing library items, buying locked media and the sample pictures; and the
// personal messages: the ids handed out, sent pictures and messages deleted for everyone.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { createServer, request } from 'node:http';
import { createService } from './service.mjs';
import { MEDIA_BUCKET_HOST } from './routes/storage.mjs';

let server;
let port;
let service;
let token;

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});
after(() => server.close());
beforeEach(() => {
  service.store.reset();
  token = service.store.issueTokens('a'.repeat(32)).accessToken;
});

// One request to the local handler as if to `url`'s host, as the host mapping delivers it.
function call(method, url, { body, headers = {} } = {}) {
  const target = new URL(url, 'https://api.tavelo.app');
  const payload = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
  return new Promise((resolve, reject) => {
    const req = request({
      host: '127.0.0.1', port, method, path: target.pathname + target.search,
      headers: {
        Host: target.host,
        Authorization: `Bearer ${token}`,
        ...(payload && !Buffer.isBuffer(body) ? { 'Content-Type': 'application/json' } : {}),
        ...headers,
      },
    }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const bytes = Buffer.concat(chunks);
        const isJson = String(res.headers['content-type']).startsWith('application/json');
        resolve({ status: res.statusCode, headers: res.headers, bytes, body: isJson && bytes.length ? JSON.parse(bytes) : null });
      });
    });
    req.on('error', reject);
    req.end(payload);
  });
}

const PICTURE = Buffer.from('not really a jpeg, but the bytes the plan names');
const fileOf = (bytes, contentType = 'image/jpeg') => ({
  fileName: 'bild.jpg', contentType, sizeBytes: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex'),
});
const put = (plan, bytes) => call(plan.method, plan.url, { body: bytes, headers: plan.headers });

test('a library upload goes through the bucket, is approved on confirm and joins the library', async () => {
  const plan = await call('POST', '/api/mobile/library/items/upload-plan', {
    body: { folderId: 'folder-local-1', clientItemId: 'c-1', name: 'Bild', ...fileOf(PICTURE) },
  });
  assert.equal(plan.status, 200);
  assert.equal(new URL(plan.body.url).host, MEDIA_BUCKET_HOST);
  const { itemId } = plan.body.item;
  const confirm = () => call('POST', `/api/mobile/library/items/${itemId}/confirm`);

  assert.equal((await confirm()).body.status, 'awaiting-upload');
  const unsigned = new URL(plan.body.url);
  unsigned.searchParams.set('X-Amz-Signature', 'forged');
  assert.equal((await call('PUT', unsigned.href, { body: PICTURE, headers: plan.body.headers })).status, 403);
  const stored = await put(plan.body, PICTURE);
  assert.equal(stored.status, 200);
  assert.ok(stored.headers['x-amz-version-id']);

  const item = (await confirm()).body;
  assert.deepEqual([item.status, item.name, item.folderId, item.sourceType], ['approved', 'Bild', 'folder-local-1', 'tavelo-upload']);
  const library = (await call('GET', '/api/mobile/library')).body;
  assert.equal(library.items[0].itemId, itemId);
  const served = await call('GET', item.mediaUrl);
  assert.deepEqual([served.status, served.headers['content-type']], [200, 'image/jpeg']);
  assert.deepEqual(served.bytes, PICTURE);
  // The same object on another host is not the bucket's.
  assert.equal((await call('GET', item.mediaUrl.replace(MEDIA_BUCKET_HOST, 'cdn.tavelo.app'))).status, 404);
});

test('upload plans refuse what the service would not take, and bytes other than planned are rejected', async () => {
  const refused = [
    ['/api/mobile/channels/channel-local-1/assets/upload-plan', { clientAssetId: 'a', ...fileOf(PICTURE, 'image/webp') }, 415],
    ['/api/mobile/channels/channel-local-1/assets/upload-plan', { ...fileOf(PICTURE) }, 422],
    ['/api/mobile/library/items/upload-plan', { ...fileOf(PICTURE), sha256: 'abc' }, 422],
    ['/api/mobile/library/items/upload-plan', { ...fileOf(PICTURE), sizeBytes: 0 }, 422],
    ['/api/mobile/library/items/upload-plan', { ...fileOf(PICTURE), folderId: 'folder-local-sync' }, 409],
  ];
  for (const [path, body, status] of refused) assert.equal((await call('POST', path, { body })).status, status, JSON.stringify(body));

  const plan = (await call('POST', '/api/mobile/channels/channel-local-1/assets/upload-plan', {
    body: { clientAssetId: 'a-1', ...fileOf(PICTURE) },
  })).body;
  await put(plan, Buffer.from('other bytes'));
  const answer = (await call('POST', `/api/mobile/channels/channel-local-1/assets/${plan.asset.assetId}/confirm`)).body;
  assert.equal(answer.status, 'rejected');
  assert.match(answer.moderationMessage, /Upload-Plan/);
  const post = await call('POST', '/api/mobile/channels/channel-local-1/posts', {
    body: { clientMessageId: 'm', text: 'x', assetIds: [plan.asset.assetId] },
  });
  assert.equal(post.status, 422, 'a rejected asset cannot be published');
});

test('channel assets and library items end up in posts, and library items in chats', async () => {
  const plan = (await call('POST', '/api/mobile/channels/channel-local-1/assets/upload-plan', {
    body: { clientAssetId: 'a-1', ...fileOf(PICTURE) },
  })).body;
  await put(plan, PICTURE);
  const asset = (await call('POST', `/api/mobile/channels/channel-local-1/assets/${plan.asset.assetId}/confirm`)).body;
  assert.equal(asset.status, 'approved');

  const materialized = await call('POST', '/api/mobile/library/items/item-local-1/channels/channel-local-1');
  assert.equal(materialized.status, 200);
  const post = (await call('POST', '/api/mobile/channels/channel-local-1/posts', {
    body: { clientMessageId: 'm', text: '', assetIds: [materialized.body.assetId, asset.assetId] },
  })).body;
  assert.deepEqual(post.assets.map((entry) => entry.mediaUrl), [materialized.body.mediaUrl, asset.mediaUrl]);
  assert.equal((await call('POST', '/api/mobile/library/items/item-local-2/channels/channel-local-1')).status, 403,
    'a synchronised item is not posted to a channel');

  const shared = await call('POST', '/api/mobile/library/items/item-local-1/chat', {
    body: { conversationId: 'local-conversation-1', messageText: 'Schau mal', clientMessageId: 'x' },
  });
  assert.equal(shared.status, 200);
  const conversation = (await call('GET', '/api/mobile/messenger/conversations/local-conversation-1')).body;
  const last = conversation.messages.items.at(-1);
  assert.equal(last.messageText, 'Schau mal');
  assert.equal(last.freeMedia[0].mediaId, 'item-local-1');
  assert.equal((await call('POST', '/api/mobile/library/items/item-local-3/chat', {
    body: { conversationId: 'local-conversation-1', messageText: '' },
  })).status, 409, 'an item under review is not shared');
});

test('buying a locked item unlocks it, and the sample pictures are served', async () => {
  const bought = await call('POST', '/api/mobile/messenger/messages/msg-4/buy-media', {
    body: { messageId: 'msg-4', attachmentId: 'local-media-1' },
  });
  assert.equal(bought.status, 200);
  assert.equal(typeof bought.body.message, 'string');
  const messages = (await call('GET', '/api/mobile/messenger/conversations/local-conversation-1')).body.messages.items;
  const media = messages.find((message) => message.messageId === 'msg-4').payMedia[0];
  assert.equal(media.isLocked, false);
  assert.notEqual(media.mediaUrl, '');
  assert.equal((await call('POST', '/api/mobile/messenger/messages/msg-4/buy-media', {
    body: { attachmentId: 'missing' },
  })).status, 404);

  const library = (await call('GET', '/api/mobile/library')).body;
  for (const url of library.items.map((item) => item.thumbnailUrl)) {
    const picture = await call('GET', url);
    assert.deepEqual([picture.status, picture.headers['content-type']], [200, 'image/svg+xml'], url);
  }
});

const CONVERSATION = '/api/mobile/messenger/conversations/local-conversation-1';
const messagesOf = async (path = CONVERSATION) => (await call('GET', path)).body.messages.items;

// The page takes "local-" + client message id for its own outbox entries, which get no actions.
test('no message the service hands out has an id an outbox entry could have', async () => {
  await messagesOf();
  assert.equal((await call('POST', `${CONVERSATION}/messages`, { body: { messageText: 'Hallo', clientMessageId: 'c-1' } })).status, 200);
  assert.equal((await call('POST', '/__local/conversations/local-conversation-1/incoming', { body: { messageText: 'Hi' } })).status, 200);
  const started = await call('POST', '/api/mobile/messenger/conversations/start', { body: { targetId: 'local-user-3', initialMessage: 'Servus' } });
  assert.equal(started.status, 200);

  const ids = [
    ...(await messagesOf()),
    ...(await messagesOf(`/api/mobile/messenger/conversations/${started.body.conversation.conversationId}`)),
  ].map((message) => message.messageId);
  assert.ok(ids.length >= 7, ids.join());
  assert.deepEqual(ids.filter((id) => id.startsWith('local-')), []);
});

// One multipart file part, as the program uploads a picture.
function multipart(bytes, contentType) {
  const boundary = 'tavelo-test-boundary';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="bild.png"\r\nContent-Type: ${contentType}\r\n\r\n`),
    bytes,
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, contentType: `multipart/form-data; boundary=${boundary}` };
}

test('an uploaded picture is served as it was uploaded, and sends as a picture of the message', async () => {
  const picture = Buffer.from('89504e470d0a1a0a-a picture of several bytes', 'latin1');
  const { body, contentType } = multipart(picture, 'image/jpeg');
  const uploaded = (await call('POST', '/api/mobile/messenger/uploads/images', { body, headers: { 'Content-Type': contentType } })).body;
  const served = await call('GET', uploaded.media.url);
  assert.equal(served.headers['content-type'], 'image/jpeg');
  assert.deepEqual(served.bytes, picture);

  await messagesOf();
  await call('POST', `${CONVERSATION}/messages`, { body: { messageText: '', imageIds: [uploaded.media.mediaId], clientMessageId: 'c-2' } });
  const sent = (await messagesOf()).at(-1).freeMedia[0];
  assert.deepEqual((await call('GET', sent.mediaUrl)).bytes, picture);
});

test('a message deleted for everyone has no content left and can be neither edited nor deleted for everyone', async () => {
  await messagesOf();
  const { body: sent } = await call('POST', `${CONVERSATION}/messages`, { body: { messageText: 'Ups', clientMessageId: 'c-3' } });
  assert.equal((await call('DELETE', `/api/mobile/messenger/messages/${sent.messageId}/everyone`)).status, 200);
  const deleted = (await messagesOf()).find((message) => message.messageId === sent.messageId);
  assert.deepEqual(
    [deleted.isDeleted, deleted.messageText, deleted.freeMedia, deleted.canEdit, deleted.canDeleteForEveryone],
    [true, '', [], false, false],
  );
});
