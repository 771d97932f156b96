// The local realtime service against the real Prosody: sessions it issues log in through the
// WebSocket proxy, headlines it pushes reach the user from the realtime domain, and passwords
// that are wrong or too old are refused. Run with --experimental-websocket on Node 20.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { client, xml } from '@xmpp/client';
import { personalUsername, startRealtime } from './realtime/realtime.mjs';

let realtime;
let server;
let service;

before(async () => {
  realtime = await startRealtime();
  server = createServer((req, res) => res.writeHead(404).end());
  server.on('upgrade', (req, socket, head) => realtime.proxyUpgrade(req, socket, head));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  service = `ws://127.0.0.1:${server.address().port}/xmpp-websocket`;
});
after(async () => {
  server.close();
  await realtime.stop();
});

function login(session) {
  const xmpp = client({ ...session, service });
  xmpp.reconnect.stop();
  xmpp.on('error', () => {});
  return xmpp;
}

test('an issued session comes online and receives a pushed headline from the realtime domain', async () => {
  const username = personalUsername('local-user-1');
  const session = realtime.issueSession(username);
  assert.match(session.service, /^wss:\/\/realtime\.fenro\.cloud\/xmpp-websocket$/);
  assert.match(session.password, /^[0-9a-f]{64}$/);
  const ahead = Date.parse(session.expiresAtUtc) - Date.now();
  assert.ok(ahead > 0 && ahead <= 600_000, `expires ${ahead} ms ahead`);

  const xmpp = login(session);
  const received = new Promise((resolve) => {
    xmpp.on('stanza', (stanza) => {
      if (stanza.is('message')) resolve({ type: stanza.attrs.type, from: stanza.attrs.from, body: stanza.getChildText('body') });
    });
  });
  assert.equal(await realtime.pushHeadline(username, 'nobody online'), 0, 'a headline nobody took is not counted as delivered');
  await xmpp.start();
  await xmpp.send(xml('presence'));
  // Answered in order: the server has taken the presence.
  await xmpp.iqCaller.get(xml('ping', { xmlns: 'urn:xmpp:ping' }), session.domain);
  assert.equal(await realtime.pushHeadline(username, '{"hello":1}'), 1);
  assert.deepEqual(await received, { type: 'headline', from: 'realtime.fenro.cloud', body: '{"hello":1}' });
  await xmpp.stop();
});

test('a wrong password or one of an ended window is refused', async () => {
  const username = personalUsername('local-user-1');
  const wrong = { ...realtime.issueSession(username), password: 'a'.repeat(64) };
  const old = realtime.issueSession(username, Date.now() - 11 * 60_000);
  for (const session of [wrong, old]) {
    const xmpp = login(session);
    await assert.rejects(xmpp.start(), /not-authorized/);
    await xmpp.stop().catch(() => {});
  }
});

const listening = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1');
  socket.once('connect', () => {
    socket.destroy();
    resolve(true);
  });
  socket.once('error', () => resolve(false));
});

test('a slow line holds the bytes of an open connection for its round trip, in order', async () => {
  const username = personalUsername('local-user-3');
  const xmpp = login(realtime.issueSession(username));
  await xmpp.start();
  const ping = () => xmpp.iqCaller.get(xml('ping', { xmlns: 'urn:xmpp:ping' }), realtime.domain, 10_000);
  try {
    realtime.setRoundTrip(1200);
    const startedAt = Date.now();
    const answers = [];
    await Promise.all([0, 1, 2].map((n) => ping().then(() => answers.push(n))));
    const took = Date.now() - startedAt;
    assert.ok(took >= 1200 && took < 2500, `${took} ms`);
    assert.deepEqual(answers, [0, 1, 2]);
    realtime.setRoundTrip(0);
    const fastAt = Date.now();
    await ping();
    assert.ok(Date.now() - fastAt < 1000);
  } finally {
    realtime.setRoundTrip(0);
    await xmpp.stop().catch(() => {});
  }
});

test('after Prosody was killed and started again, every push from then on is answered, reaches a session online on it, and counts as delivered only when it did', async () => {
  const username = personalUsername('local-user-2');
  const before = login(realtime.issueSession(username));
  await before.start();
  await before.send(xml('presence'));
  await realtime.pushHeadline(username, 'before');
  const pid = realtime.prosody.pid;
  process.kill(pid, 'SIGKILL');
  // From the first moment the new server listens, before the service is told it runs again.
  await new Promise((resolve) => setTimeout(resolve, 100));
  const { httpPort, componentPort } = realtime.prosody;
  while (!(await listening(httpPort)) || !(await listening(componentPort))) await new Promise((resolve) => setTimeout(resolve, 5));
  await before.stop().catch(() => {});

  // Pushes every 10 ms from the moment the server listens, while a new session comes online.
  const received = [];
  const xmpp = login(realtime.issueSession(username));
  xmpp.on('stanza', (stanza) => {
    if (stanza.is('message')) received.push(stanza.getChildText('body'));
  });
  let onlineAt = null;
  // Online once the server answered a ping sent after the presence: it has taken the presence.
  const online = xmpp.start().then(() => xmpp.send(xml('presence')))
    .then(() => xmpp.iqCaller.get(xml('ping', { xmlns: 'urn:xmpp:ping' }), realtime.domain)).then(() => {
      onlineAt = pushes.length;
    });
  const pushes = [];
  for (let i = 0; i < 40; i += 1) {
    pushes.push(realtime.pushHeadline(username, `p${i}`).then((sessions) => sessions, (error) => `failed: ${error.message}`));
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  await online;
  const outcomes = await Promise.all(pushes);
  assert.deepEqual(outcomes.filter((outcome) => typeof outcome !== 'number'), []);
  await new Promise((resolve) => setTimeout(resolve, 200));
  // A push is counted as delivered exactly when the session received it.
  assert.deepEqual(outcomes.map((sessions, i) => sessions === 1 && received.includes(`p${i}`) ? 'ok' : sessions === 0 && !received.includes(`p${i}`) ? 'ok' : `p${i}: ${sessions}`).filter((outcome) => outcome !== 'ok'), []);
  // Every push begun once the session was online reached it.
  const expected = Array.from({ length: 40 - onlineAt }, (_, i) => `p${onlineAt + i}`);
  assert.deepEqual(expected.filter((body) => !received.includes(body)), []);
  await xmpp.stop();
});
