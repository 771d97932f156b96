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
