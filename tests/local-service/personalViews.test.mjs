// The local service keeps each local user's own view of the personal messenger: the sample
// account (Mara) and the second local user (Jonas) see one conversation from their two sides,
// what one writes is the other's incoming message (in their notifications and on their realtime
// connection, a real Prosody here), each can call the other, and the directory knows both.
// Run with --experimental-websocket on Node 20.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { client, xml } from '@xmpp/client';

import { startRealtime } from './realtime/realtime.mjs';
import { createService } from './service.mjs';

const CONVERSATION = 'local-conversation-1';
let realtime;
let server;
let base;
let service;
let mara;
let jonas;

before(async () => {
  realtime = await startRealtime();
  service = createService({ realtime });
  server = createServer((req, res) => service.handle(req, res));
  server.on('upgrade', (req, socket, head) => realtime.proxyUpgrade(req, socket, head));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `127.0.0.1:${server.address().port}`;
});
after(async () => {
  service.close();
  server.close();
  await realtime.stop();
});
beforeEach(() => {
  service.store.reset();
  mara = service.store.issueTokens('a'.repeat(32)).accessToken;
  jonas = service.store.issueTokens('b'.repeat(32), 'local-user-2').accessToken;
});

async function call(method, path, token, body) {
  const res = await fetch(`http://${base}${path}`, {
    method,
    headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...(body ? { 'Content-Type': 'application/json' } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

const conversations = async (token) => (await call('GET', '/api/mobile/messenger/conversations', token)).body.items;
const messages = async (token, id = CONVERSATION) =>
  (await call('GET', `/api/mobile/messenger/conversations/${id}`, token)).body.messages.items;
const send = async (token, messageText, id = CONVERSATION) =>
  (await call('POST', `/api/mobile/messenger/conversations/${id}/messages`, token, { messageText, clientMessageId: messageText })).body.messageId;
const side = (message) => message && [message.messageText, message.senderPseudo, message.isOutgoing, message.canEdit];
const byId = async (token, messageId) => (await messages(token)).find((message) => message.messageId === messageId);

test("each user sees the conversation from their own side, and what one writes, edits, reacts or deletes reaches the other's copy only as it should", async () => {
  const [forJonas] = await conversations(jonas);
  assert.deepEqual([forJonas.conversationId, forJonas.counterpartDisplayName, forJonas.counterpartHandle, forJonas.counterpartId],
    [CONVERSATION, 'Mara Lindqvist', 'mara.lindqvist', 'local-user-1']);
  assert.equal((await conversations(jonas)).length, 1);
  // The sample messages as Jonas keeps them: his own outgoing, Mara's incoming.
  assert.deepEqual((await messages(jonas)).map((m) => [m.messageId, m.isOutgoing]),
    [['msg-1', true], ['msg-2', false], ['msg-4', true], ['msg-3', true]]);
  // His own paid picture is open to him, and still locked for Mara.
  assert.deepEqual([(await byId(jonas, 'msg-4')).payMedia[0].isLocked, (await byId(mara, 'msg-4')).payMedia[0].isLocked], [false, true]);

  const sent = await send(jonas, 'Hallo Mara');
  assert.deepEqual(side(await byId(jonas, sent)), ['Hallo Mara', 'jonas.berg', true, true]);
  assert.deepEqual(side(await byId(mara, sent)), ['Hallo Mara', 'jonas.berg', false, false]);
  const [forMara] = await conversations(mara);
  assert.deepEqual([forMara.counterpartDisplayName, forMara.lastConversationInfo, forMara.unreadFromQuessam], ['Jonas Berg', 'Hallo Mara', 2]);
  const [notified] = (await call('GET', '/api/mobile/notifications', mara)).body;
  assert.deepEqual([notified.type, notified.title, notified.messageId], ['message', 'Jonas Berg', sent]);
  assert.deepEqual((await call('GET', '/api/mobile/notifications', jonas)).body, []);

  // Reading is Mara's own; only the sender edits or deletes for everyone.
  await call('POST', `/api/mobile/messenger/messages/${sent}/read`, mara);
  assert.equal((await conversations(mara))[0].unreadFromQuessam, 1);
  assert.equal((await call('PATCH', `/api/mobile/messenger/messages/${sent}`, mara, { messageText: 'Von Mara' })).status, 403);
  assert.equal((await call('DELETE', `/api/mobile/messenger/messages/${sent}/everyone`, mara)).status, 403);
  assert.equal((await call('PATCH', `/api/mobile/messenger/messages/${sent}`, jonas, { messageText: 'Hallo Mara!' })).status, 200);
  assert.equal((await byId(mara, sent)).messageText, 'Hallo Mara!');
  assert.equal((await conversations(mara))[0].lastConversationInfo, 'Hallo Mara!');
  await call('PUT', `/api/mobile/messenger/messages/${sent}/reactions?action=${encodeURIComponent('👍')}`, mara);
  assert.deepEqual((await byId(jonas, sent)).receiverReactions, ['👍']);
  // Deleted for Mara alone; deleted for everyone by Jonas in both.
  await call('DELETE', '/api/mobile/messenger/messages/msg-2', jonas);
  assert.ok(!(await byId(jonas, 'msg-2')) && (await byId(mara, 'msg-2')));
  await call('DELETE', `/api/mobile/messenger/messages/${sent}/everyone`, jonas);
  assert.equal((await byId(mara, sent)).isDeleted, true);

  // A conversation Jonas deleted is his alone, and comes back with Mara's next message.
  await call('DELETE', `/api/mobile/messenger/conversations/${CONVERSATION}`, jonas);
  assert.deepEqual(await conversations(jonas), []);
  assert.equal((await conversations(mara)).length, 1);
  const back = await send(mara, 'Noch da?');
  const [again] = await conversations(jonas);
  assert.deepEqual([again.conversationId, again.counterpartId, again.unreadFromQuessam], [CONVERSATION, 'local-user-1', 1]);
  assert.deepEqual((await messages(jonas)).map(side), [['Noch da?', 'mara.lindqvist', false, false]]);
  assert.equal((await byId(mara, back)).isOutgoing, true);
});

test("the counterpart's message from the development control is Jonas's own in his view", async () => {
  const { body } = await call('POST', `/__local/conversations/${CONVERSATION}/incoming`, undefined, { messageText: 'Bin unterwegs.' });
  assert.deepEqual(side(await byId(mara, body.messageId)), ['Bin unterwegs.', 'jonas.berg', false, false]);
  assert.deepEqual(side(await byId(jonas, body.messageId)), ['Bin unterwegs.', 'jonas.berg', true, true]);
});

test("a message is announced on the other user's realtime connection, never on the sender's", async () => {
  const online = async (token) => {
    const session = (await call('POST', '/api/mobile/messenger/realtime-session', token, {})).body;
    const xmpp = client({ ...session, service: `ws://${base}/xmpp-websocket` });
    xmpp.reconnect.stop();
    xmpp.on('error', () => {});
    xmpp.events = [];
    xmpp.on('stanza', (stanza) => {
      if (stanza.is('message') && stanza.attrs.type === 'headline') xmpp.events.push(JSON.parse(stanza.getChildText('body')));
    });
    await xmpp.start();
    await xmpp.send(xml('presence'));
    await xmpp.iqCaller.get(xml('ping', { xmlns: 'urn:xmpp:ping' }), session.domain);
    return xmpp;
  };
  const [maraOnline, jonasOnline] = [await online(mara), await online(jonas)];
  try {
    const sent = await send(jonas, 'Bist du da?');
    const edited = await send(mara, 'Ja!');
    await call('PATCH', `/api/mobile/messenger/messages/${edited}`, mara, { messageText: 'Ja, gleich.' });
    const heard = (xmpp, count) => new Promise((resolve, reject) => {
      const deadline = setTimeout(() => reject(new Error(`heard ${JSON.stringify(xmpp.events)}`)), 5000);
      const check = setInterval(() => {
        if (xmpp.events.length < count) return;
        clearTimeout(deadline);
        clearInterval(check);
        resolve(xmpp.events.map(({ type, conversationId, messageId }) => [type, conversationId, messageId]));
      }, 10);
    });
    assert.deepEqual(await heard(maraOnline, 1), [['personal.message.created', CONVERSATION, sent]]);
    assert.deepEqual(await heard(jonasOnline, 2), [['personal.message.created', CONVERSATION, edited], ['personal.message.updated', CONVERSATION, edited]]);
    await new Promise((resolve) => setTimeout(resolve, 100));
    assert.equal(maraOnline.events.length, 1, 'nothing for the sender');
  } finally {
    await Promise.all([maraOnline.stop(), jonasOnline.stop()]);
  }
});

test('Jonas calls Mara from his side of the conversation, and she gets the incoming call', async () => {
  const offer = await call('POST', '/api/mobile/calls/offers', jonas, { conversationId: CONVERSATION, mode: 'audio-video' });
  assert.equal(offer.status, 200, JSON.stringify(offer.body));
  assert.deepEqual([offer.body.initiator.id, offer.body.recipient.id, offer.body.metadata.conversationId], ['local-user-2', 'local-user-1', CONVERSATION]);
  const [incoming] = (await call('GET', '/api/mobile/notifications', mara)).body;
  assert.deepEqual([incoming.type, incoming.body, incoming.offerId, incoming.conversationId],
    ['video_call', 'Jonas Berg ruft dich an.', offer.body.offerId, CONVERSATION]);
});

test('the directory finds both local users and the sample contact, and a start or a QR invitation leads to the one conversation both see', async () => {
  const resolve = (token, kind, value) => call('POST', '/api/mobile/directory/resolve', token, { kind, value });
  const found = (await resolve(jonas, 'handle', '@mara.lindqvist')).body;
  assert.deepEqual([found.target.targetId, found.target.displayName, found.canStartConversation], ['local-user-1', 'Mara Lindqvist', true]);
  assert.equal((await resolve(mara, 'email', 'Jonas@example.test')).body.target.targetId, 'local-user-2');
  assert.equal((await resolve(mara, 'handle', 'lena.vogt')).body.target.targetId, 'local-user-3');
  const own = (await resolve(mara, 'handle', 'mara.lindqvist')).body;
  assert.deepEqual([own.target.targetId, own.canStartConversation], ['local-user-1', false]);
  assert.equal((await call('POST', '/api/mobile/messenger/conversations/start', mara, { targetId: 'local-user-1' })).status, 422);

  // Jonas deleted his side: starting again finds the conversation Mara still has.
  await call('DELETE', `/api/mobile/messenger/conversations/${CONVERSATION}`, jonas);
  const started = await call('POST', '/api/mobile/messenger/conversations/start', jonas, { targetType: 'user', targetId: 'local-user-1', initialMessage: 'Wieder da.' });
  assert.deepEqual([started.body.conversation.conversationId, started.body.conversation.counterpartId], [CONVERSATION, 'local-user-1']);
  assert.equal((await messages(mara)).at(-1).messageText, 'Wieder da.');

  const { appUrl } = (await call('POST', '/api/mobile/directory/qr-invites', mara, { message: 'Hallo' })).body;
  const token = appUrl.split('/').at(-1);
  assert.equal((await call('GET', `/api/mobile/directory/qr-invites/${token}`, jonas)).body.displayName, 'Mara Lindqvist');
  const accepted = (await call('POST', `/api/mobile/directory/qr-invites/${token}/accept`, jonas, {})).body;
  assert.deepEqual([accepted.success, accepted.conversation.conversationId], [true, CONVERSATION]);
  assert.equal((await call('POST', `/api/mobile/directory/qr-invites/${token}/accept`, mara, {})).body.success, false);
});
