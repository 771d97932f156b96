// The local service's personal messages: the ids it hands out, and what a sent or deleted
// message looks like afterwards.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { createService } from './service.mjs';

let server;
let base;
let service;
let token;

before(async () => {
  service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());
beforeEach(() => {
  service.store.reset();
  token = service.store.issueTokens('a'.repeat(32)).accessToken;
});

async function call(method, path, body) {
  const response = await fetch(base + path, {
    method,
    headers: { Authorization: `Bearer ${token}`, ...(body === undefined ? {} : { 'Content-Type': 'application/json' }) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  return { status: response.status, json: text ? JSON.parse(text) : null };
}

const CONVERSATION = '/api/mobile/messenger/conversations/local-conversation-1';
const messagesOf = async (path = CONVERSATION) => (await call('GET', path)).json.messages.items;

// The page takes "local-" + client message id for its own outbox entries, which get no actions.
test('no message the service hands out has an id an outbox entry could have', async () => {
  await messagesOf();
  assert.equal((await call('POST', `${CONVERSATION}/messages`, { messageText: 'Hallo', clientMessageId: 'c-1' })).status, 200);
  assert.equal((await call('POST', '/__local/conversations/local-conversation-1/incoming', { messageText: 'Hi' })).status, 200);
  const started = await call('POST', '/api/mobile/messenger/conversations/start', { targetId: 'local-user-3', initialMessage: 'Servus' });
  assert.equal(started.status, 200);

  const ids = [
    ...(await messagesOf()),
    ...(await messagesOf(`/api/mobile/messenger/conversations/${started.json.conversation.conversationId}`)),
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
  const uploaded = await (await fetch(`${base}/api/mobile/messenger/uploads/images`, {
    method: 'POST', headers: { Authorization: `Bearer ${token}`, 'Content-Type': contentType }, body,
  })).json();
  const served = await fetch(`${base}${new URL(uploaded.media.url).pathname}`);
  assert.equal(served.headers.get('content-type'), 'image/jpeg');
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), picture);

  await messagesOf();
  await call('POST', `${CONVERSATION}/messages`, { messageText: '', imageIds: [uploaded.media.mediaId], clientMessageId: 'c-2' });
  const sent = (await messagesOf()).at(-1).freeMedia[0];
  assert.deepEqual(Buffer.from(await (await fetch(`${base}${new URL(sent.mediaUrl).pathname}`)).arrayBuffer()), picture);
});

test('a message deleted for everyone has no content left and can be neither edited nor deleted for everyone', async () => {
  await messagesOf();
  const { json } = await call('POST', `${CONVERSATION}/messages`, { messageText: 'Ups', clientMessageId: 'c-3' });
  assert.equal((await call('DELETE', `/api/mobile/messenger/messages/${json.messageId}/everyone`)).status, 200);
  const deleted = (await messagesOf()).find((message) => message.messageId === json.messageId);
  assert.deepEqual(
    [deleted.isDeleted, deleted.messageText, deleted.freeMedia, deleted.canEdit, deleted.canDeleteForEveryone],
    [true, '', [], false, false],
  );
});
