// The local service keeps its Prosody and Janus running: one that is killed comes back on the
// same configuration and ports after a bounded backoff, the realtime push works again, and a
// call's room is made anew on the new gateway. Run with --experimental-websocket on Node 20.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { EventEmitter } from 'node:events';
import { createServer, request } from 'node:http';
import { client, xml } from '@xmpp/client';

import { until } from '../support/harness.mjs';
import { supervise } from '../support/supervisor.mjs';
import { startBackends } from './backends.mjs';
import { personalUsername } from './realtime/realtime.mjs';
import { createService } from './service.mjs';

// A child the test ends by hand, as if it had died.
function fakeRun(pid) {
  const child = Object.assign(new EventEmitter(), { pid, exitCode: null, signalCode: null });
  let end;
  const exited = new Promise((resolve) => { end = resolve; });
  child.die = (signal = 'SIGKILL') => { child.signalCode = signal; end({ code: null, signal }); };
  child.kill = (signal) => child.die(signal);
  return { child, exited };
}

test('a dying process is started again after pauses that double up to the bound, and start over after a steady run', async () => {
  let clock = 0;
  const pauses = [];
  const runs = [];
  let failStarts = 0;
  let started;
  const supervisor = await supervise({
    name: 'fake',
    launch: async () => {
      if (failStarts > 0) {
        failStarts -= 1;
        throw new Error('port taken');
      }
      const run = fakeRun(runs.length + 1);
      runs.push(run);
      return run;
    },
    onRestart: () => started(),
    wait: async (ms) => { pauses.push(ms); clock += ms; },
    now: () => clock,
    log: () => {},
    firstDelayMs: 250, maxDelayMs: 2000, steadyMs: 10_000,
  });
  // Ends the newest run and resolves once the next one is up.
  const dieAndRestart = () => {
    const up = new Promise((resolve) => { started = resolve; });
    runs.at(-1).child.die();
    return up;
  };

  // Five quick deaths, then two failed starts before the sixth comes up.
  for (let i = 0; i < 5; i++) await dieAndRestart();
  failStarts = 2;
  await dieAndRestart();
  assert.deepEqual(pauses, [250, 500, 1000, 2000, 2000, 2000, 2000, 2000]);

  // A run that stayed up past the steady time starts the pauses over.
  clock += 10_000;
  await dieAndRestart();
  assert.equal(pauses.at(-1), 250);

  await supervisor.stop();
  assert.equal(runs.at(-1).child.signalCode, 'SIGTERM');
  assert.equal(runs.length, 8);
});

async function serve(service) {
  const server = createServer((req, res) => service.handle(req, res));
  server.on('upgrade', (req, socket, head) => service.upgrade(req, socket, head));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return server;
}

function post(port, path, body) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port, method: 'POST', path, headers: { 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        // Decoded across chunks, so a character split between two stays whole.
        res.setEncoding('utf8');
        res.on('data', (chunk) => { text += chunk; });
        res.on('end', () => resolve({ status: res.statusCode, body: text }));
      });
    req.on('error', reject);
    req.end(JSON.stringify(body));
  });
}

// Logs the user in over the service's WebSocket path and resolves with the next headline.
async function listen(realtime, port, username) {
  const xmpp = client({ ...realtime.issueSession(username), service: `ws://127.0.0.1:${port}/xmpp-websocket` });
  xmpp.reconnect.stop();
  xmpp.on('error', () => {});
  const headline = new Promise((resolve) => {
    xmpp.on('stanza', (stanza) => {
      if (stanza.is('message') && stanza.attrs.type === 'headline') resolve(stanza.getChildText('body'));
    });
  });
  await xmpp.start();
  await xmpp.send(xml('presence'));
  // Answered in order: the server has taken the presence, and headlines reach the session.
  await xmpp.iqCaller.get(xml('ping', { xmlns: 'urn:xmpp:ping' }), realtime.domain);
  return { headline, stop: () => xmpp.stop().catch(() => {}) };
}

const killed = (pid) => process.kill(pid, 'SIGKILL');

test('Prosody killed: it comes back on its ports and the realtime push reaches a client again', async (t) => {
  const lines = [];
  // A fixed pause, as the timed end-to-end tests set it.
  const backends = await startBackends({ media: false, log: (line) => lines.push(line), restartDelayMs: 300 });
  t.after(() => backends.stop());
  const { realtime } = backends;
  // The realtime host is the WebSocket's, as the page reaches it.
  const service = createService({ realtime });
  const server = await serve({ ...service, upgrade: (req, socket, head) => realtime.proxyUpgrade(req, socket, head) });
  t.after(() => server.close());
  const { port } = server.address();
  const username = personalUsername('local-user-1');
  const { httpPort, componentPort } = realtime.prosody;

  const before = await listen(realtime, port, username);
  assert.equal((await post(port, '/__local/realtime/push', { username, body: 'one' })).status, 200);
  assert.equal(await before.headline, 'one');
  await before.stop();

  const first = realtime.prosody.pid;
  killed(first);
  await until('prosody to run again', () => realtime.prosody.pid !== first, 20_000);
  assert.deepEqual([realtime.prosody.httpPort, realtime.prosody.componentPort], [httpPort, componentPort]);
  assert.match(lines.join('\n'), /prosody ended \(SIGKILL\); starting it again in 300 ms/);
  // Nobody is online on the new server yet: the push says it was not delivered.
  assert.equal((await post(port, '/__local/realtime/push', { username, body: 'nobody' })).status, 503);

  const after = await listen(realtime, port, username);
  const pushed = await post(port, '/__local/realtime/push', { username, body: 'two' });
  assert.equal(pushed.status, 200, pushed.body);
  assert.equal(await after.headline, 'two');
  await after.stop();
});

test('Janus killed: it comes back on its port and a call gets its room again on it', async (t) => {
  const backends = await startBackends({ realtime: false });
  t.after(() => backends.stop());
  const { rooms, janus } = backends.media;
  const exists = (room) => rooms.request(async (send) => {
    const session = (await send({ janus: 'create' })).data.id;
    const handle = (await send({ janus: 'attach', session_id: session, plugin: 'janus.plugin.videoroom' })).data.id;
    const answer = await send({ janus: 'message', session_id: session, handle_id: handle, body: { request: 'exists', room } });
    await send({ janus: 'destroy', session_id: session });
    return answer.plugindata.data.exists;
  });

  const { room, pin } = await rooms.roomFor('call-1');
  assert.equal(await exists(room), true);
  const first = janus.pid;
  killed(first);
  await until('janus to run again', () => janus.pid !== first, 30_000);
  // The call keeps its room: the same number and PIN, made again on the new gateway.
  const again = await until('the gateway to answer', () => rooms.roomFor('call-1'), 20_000);
  assert.deepEqual(again, { room, pin });
  assert.equal(await exists(room), true);
});
