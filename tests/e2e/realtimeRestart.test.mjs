// End to end: no realtime event is lost around a restart of the realtime server. Prosody is
// killed under the signed-in window and the service starts it again; a message written with its
// event at several moments after the restart, before and after the page's socket reopens, shows
// within 5 s, well before any periodic read that would bring it: a personal message's deletion
// in the open conversation, a channel message in the open workspace channel. Counted from the
// kill too: channel messages written 0.5 to 3 s after it show within 2 s of the page being
// connected again. And a sleep: the program frozen with its connections cut silently sees the
// channel messages written meanwhile within seconds of waking, as it does when logind says the
// sleep ended. A slow line (6 s round trips) keeps its connection through a window focus. And a
// page whose clock is three days ahead still takes the service's sessions and their events; its
// clock stepped back, the pings go on and find a connection cut silently. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { readFileSync } from 'node:fs';

import { sleep, until } from '../support/harness.mjs';
import { connectionsOf, dropConnections, fakeLogind, processTree, signalTree } from './freeze.mjs';
import { CHANNEL, WORKSPACE, openGeneral, storeColleagueMessage } from './generalChannel.mjs';
import { listening, prosodyOfService, running } from './prosodyProcess.mjs';
import { seen, selectWorkspace, service, startInConversation, testHome } from './localProgram.mjs';

const SESSION = `POST /api/workspaces/v1/${WORKSPACE}/realtime-session 200`;
const SHOWN_WITHIN_MS = 5000;
// After the restart: before the page's reconnect (its first back-off is 1 to 1.5 s), around it
// and after it.
const MOMENTS_MS = [0, 400, 900, 1300, 1800, 2500, 3500];
const { env } = testHome('tavelo-e2e-realtime-restart-');
let session;
let stopService;
let app;
let logind;

before(async () => {
  logind = await fakeLogind(env);
  env.DBUS_SYSTEM_BUS_ADDRESS = logind.address;
  // A fixed pause before Prosody comes back, so the timings do not depend on how many kills came before.
  session = await startInConversation(env, 'realtime-restart', { serviceArgs: ['--restart-delay-ms', '250'] });
  ({ app, stopService } = session);
});

after(async () => {
  await session?.stop();
  await logind?.stop();
});

// Kills Prosody once for every moment; that long after it listens again, `change` writes to the
// service and sends the event, and `applied` must hold within the bound. Returns what came late.
async function acrossRestarts(sessionLine, change, applied) {
  await until('a realtime session', async () => (await seen()).includes(sessionLine), 30000);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  const late = [];
  for (const moment of MOMENTS_MS) {
    const prosody = prosodyOfService(stopService.pid);
    process.kill(prosody.pid, 'SIGKILL');
    await until('Prosody to be gone', () => !running(prosody.pid), 10000);
    await service('DELETE', '/__local/log');
    await until('Prosody to listen again', () => listening(prosody.port), 15000, 20);
    await new Promise((resolve) => setTimeout(resolve, moment));
    const token = await change(moment);
    const arrived = await until(`the change made ${moment} ms after the restart`, () => applied(token), SHOWN_WITHIN_MS, 50)
      .then(() => true, () => false);
    if (!arrived) late.push(`${moment} ms: not shown within ${SHOWN_WITHIN_MS} ms; requests ${(await seen()).join(', ')}`);
    // The page is online again before the next kill.
    await until('the page to reconnect', async () => (await seen()).includes(sessionLine), 30000);
    await new Promise((resolve) => setTimeout(resolve, 2000));
  }
  return late;
}

const rowCount = (id) => app.page.$$eval(`[data-message-id="${id}"]`, (rows) => rows.length);

// Deletions, as the open conversation's polls apply them only once a minute: a row that
// vanishes within the bound went by the event (or the reconnect's reconcile).
test('a personal message deleted with its event at any moment after the realtime server restarts vanishes within 5 s', async () => {
  const conversationId = 'local-conversation-1';
  const ids = [];
  for (const moment of MOMENTS_MS) {
    const { status, body } = await service('POST', `/__local/conversations/${conversationId}/incoming`, { messageText: `Wird gelöscht (${moment} ms)` });
    assert.equal(status, 200, JSON.stringify(body));
    ids.push(body.messageId);
  }
  await until('the messages to delete', async () => (await Promise.all(ids.map(rowCount))).every((count) => count === 1), 30000);
  const late = await acrossRestarts('POST /api/mobile/messenger/realtime-session 200', async (moment) => {
    const id = ids[MOMENTS_MS.indexOf(moment)];
    const { body: state } = await service('GET', '/__local/state');
    const messages = { ...state.messages, [conversationId]: state.messages[conversationId].filter((m) => m.messageId !== id) };
    assert.equal((await service('POST', '/__local/state', { messages })).status, 200);
    const pushed = await service('POST', '/__local/realtime/push', {
      body: {
        contract: 'tavelo-personal-realtime/v1', eventId: `event-deleted-${id}`, type: 'personal.message.deleted',
        conversationId, messageId: id, occurredAtUtc: new Date().toISOString(),
      },
    });
    assertPushAnswered(pushed);
    return id;
  }, async (id) => (await rowCount(id)) === 0);
  assert.deepEqual(late, []);
});

// A push is delivered (200) or, with the page not yet online or the server not yet back, said
// not to be (503); either way the message is stored and the page's reconcile after its
// reconnect reads it.
function assertPushAnswered(pushed) {
  assert.ok([200, 503].includes(pushed.status), `${pushed.status} ${JSON.stringify(pushed.body)}`);
}

// A colleague's channel message, stored and announced with its event as the service does; with
// `answer` the push's answer is handed to it.
async function writeChannelMessage(moment, answer = () => {}) {
  const id = `msg-e2e-restart-${Date.now()}`;
  const at = await storeColleagueMessage(`Nach dem Neustart (${moment} ms) ${Date.now()}`, id);
  const pushed = await service('POST', `/__local/realtime/workspaces/${WORKSPACE}/push`, {
    body: {
      contract: 'tavelo-realtime/v1', eventId: `event-${id}`, type: 'message.created', workspaceId: WORKSPACE,
      channelId: CHANNEL, messageId: id, occurredAtUtc: at,
    },
  });
  assertPushAnswered(pushed);
  answer(pushed.status);
  return id;
}

test('a channel message written with its event at any moment after the realtime server restarts shows within 5 s', async () => {
  await selectWorkspace(app, WORKSPACE);
  await openGeneral(app.page);
  const late = await acrossRestarts(SESSION, writeChannelMessage, (id) =>
    app.page.evaluate((wanted) => document.querySelector(`.workspace-message[data-message-id="${wanted}"]`) !== null, id));
  assert.deepEqual(late, []);
});

// One kill, and channel messages written with their events 0.5 to 3 s after it, while the
// service starts Prosody again and the page reconnects. Each must show within 2 s of the later
// of its writing and the page's being connected again; the times are counted from the kill too.
const AFTER_KILL_MS = [500, 1000, 1500, 2000, 3000];
const CONNECTED_BOUND_MS = 2000;
// With the service's fixed 250 ms pause and the page's first back-off of 1 to 1.5 s, the page is
// connected again well within 3 s of the kill.
const KILL_BOUND_MS = 5000;

// The page notes when each channel message row first appears, on the clock the test reads too.
const watchRows = () => app.page.evaluate(() => {
  window.__rowsShown = {};
  const note = () => {
    for (const row of document.querySelectorAll('.workspace-message[data-message-id]')) {
      window.__rowsShown[row.dataset.messageId] ??= Date.now();
    }
  };
  note();
  new MutationObserver(note).observe(document.body, { childList: true, subtree: true });
});

test('channel messages written 0.5 to 3 s after the realtime server was killed show within 2 s of the page being connected again', async () => {
  await until('a realtime session', async () => (await seen()).includes(SESSION), 30000);
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await watchRows();
  const prosody = prosodyOfService(stopService.pid);
  await service('DELETE', '/__local/log');
  const killedAt = Date.now();
  process.kill(prosody.pid, 'SIGKILL');
  const written = [];
  for (const moment of AFTER_KILL_MS) {
    await new Promise((resolve) => setTimeout(resolve, killedAt + moment - Date.now()));
    const entry = { moment, writtenAt: Date.now() };
    entry.id = await writeChannelMessage(moment, (status) => { entry.status = status; });
    written.push(entry);
  }
  const shown = await until('every message to show', async () => {
    const rows = await app.page.evaluate(() => window.__rowsShown);
    return written.every(({ id }) => rows[id] !== undefined) && rows;
  }, 30000, 50);
  // The page is connected again from its last session call before a message showed.
  const sessions = (await service('GET', '/__local/log')).body
    .filter((entry) => `${entry.method} ${entry.path} ${entry.status}` === SESSION).map((entry) => Date.parse(entry.time));
  const late = [];
  const timeline = [];
  for (const { moment, writtenAt, id, status } of written) {
    const connectedAt = Math.max(...sessions.filter((at) => at <= shown[id]));
    const after = shown[id] - Math.max(writtenAt, connectedAt);
    timeline.push(`written ${moment} ms after the kill (push ${status}), shown at ${shown[id] - killedAt} ms, page connected at ${connectedAt - killedAt} ms`);
    if (after > CONNECTED_BOUND_MS) late.push(`${moment} ms: ${after} ms after the page was connected again`);
    if (shown[id] - killedAt > KILL_BOUND_MS) late.push(`${moment} ms: shown ${shown[id] - killedAt} ms after the kill`);
    // Delivered means a session took it: not before the page asked for its new session.
    if (status === 200 && writtenAt < Math.min(...sessions)) late.push(`${moment} ms: answered as delivered before the page was connected`);
  }
  console.log(timeline.join('\n'));
  assert.deepEqual(late, [], timeline.join('\n'));
});

// Longer than the program keeps an idle HTTP connection for reuse, so what it held before the
// sleep is what a laptop would find after one: dead without a word.
const FROZEN_MS = 35000;
const WAKE_BOUND_MS = 12000;
const { port: servicePort } = JSON.parse(readFileSync(new URL('../local-service/profile.json', import.meta.url), 'utf8'));

// The general channel open (as the tests before leave it) and the page connected.
async function generalOpenAndConnected() {
  if (!(await app.page.$('.workspace-message[data-message-id="msg-local-1"]'))) {
    await selectWorkspace(app, WORKSPACE);
    await openGeneral(app.page);
  }
  await until('a realtime session', async () => (await seen()).includes(SESSION), 30000);
  await sleep(1500);
}

test('channel messages written while the program was frozen with its connections cut silently show within 12 s of waking', async (t) => {
  if (process.getuid?.() !== 0) return t.skip('cutting connections needs root (nftables)');
  await generalOpenAndConnected();
  const prosody = prosodyOfService(stopService.pid);
  const tree = processTree(app.proc.pid);
  signalTree(tree, 'SIGSTOP');
  let lift = () => {};
  const ids = [];
  try {
    // The page's realtime socket goes to the service too, which passes it on to Prosody.
    const held = connectionsOf(tree, [servicePort, prosody.port]);
    assert.ok(held.length > 0, 'connections to cut');
    lift = dropConnections(held);
    for (let i = 0; i < 3; i += 1) {
      ids.push(await writeChannelMessage(`eingefroren ${i}`, (status) => assert.equal(status, 200, 'Prosody still counts the page online')));
      await sleep(FROZEN_MS / 3);
    }
  } finally {
    signalTree(tree, 'SIGCONT');
  }
  try {
    const wokeAt = Date.now();
    const missing = () => app.page.evaluate((wanted) =>
      wanted.filter((id) => document.querySelector(`.workspace-message[data-message-id="${id}"]`) === null), ids);
    const shown = await until('every message written during the sleep', async () => (await missing()).length === 0, WAKE_BOUND_MS, 100)
      .then(() => true, () => false);
    assert.ok(shown, `after ${Date.now() - wokeAt} ms still missing ${(await missing()).join(', ')}; requests ${(await seen()).slice(-12).join(', ')}`);
  } finally {
    lift();
  }
});

// Without a freeze the page's timers show no gap: only logind's word finds the cut socket this
// soon (the half-minute ping alone would take longer than the bound).
test('channel messages written after the connections were cut silently show within 10 s of logind announcing the wake', async (t) => {
  if (process.getuid?.() !== 0) return t.skip('cutting connections needs root (nftables)');
  await generalOpenAndConnected();
  const lift = dropConnections(connectionsOf(processTree(app.proc.pid), [servicePort]));
  try {
    const ids = [await writeChannelMessage('nach dem Schlaf 1'), await writeChannelMessage('nach dem Schlaf 2')];
    const wokeAt = Date.now();
    logind.wake();
    const missing = () => app.page.evaluate((wanted) =>
      wanted.filter((id) => document.querySelector(`.workspace-message[data-message-id="${id}"]`) === null), ids);
    const shown = await until('every message written before the wake', async () => (await missing()).length === 0, 10000, 100)
      .then(() => true, () => false);
    assert.ok(shown, `after ${Date.now() - wokeAt} ms still missing ${(await missing()).join(', ')}`);
  } finally {
    lift();
  }
});

const sessionsSince = async (at) => (await service('GET', '/__local/log')).body
  .filter((entry) => `${entry.method} ${entry.path} ${entry.status}` === SESSION && Date.parse(entry.time) >= at).length;

// A line with 6 s round trips, set under an open connection: its regular pings are answered
// within their 10 s, and a focus is no reason to ask it anything with a shorter bound.
// Connected and taking events now, not just reconnecting after the test before.
async function takingEvents() {
  await generalOpenAndConnected();
  await until('the page to take events', async () => {
    let status;
    await writeChannelMessage('verbunden', (answer) => { status = answer; });
    return status === 200;
  }, 30000, 500);
  await sleep(1000);
}

test('on a line with 6 s round trips, a window focus keeps the realtime connection and its events arrive', async () => {
  await takingEvents();
  const from = Date.now();
  assert.equal((await service('POST', '/__local/realtime/line', { roundTripMs: 6000 })).status, 200);
  try {
    await sleep(2000);
    await app.page.evaluate(() => {
      window.dispatchEvent(new Event('blur'));
      window.dispatchEvent(new Event('focus'));
    });
    // Well past the 4 s a probe would have had, and a reconnect's first back-off.
    await sleep(15000);
    assert.equal(await sessionsSince(from), 0, 'no new realtime session: the connection stayed');
    const id = await writeChannelMessage('über die langsame Leitung', (status) => assert.equal(status, 200, 'the open connection took the event'));
    await until('the message to show', () => app.page.evaluate((wanted) =>
      document.querySelector(`.workspace-message[data-message-id="${wanted}"]`) !== null, id), 15000, 100);
    assert.equal(await sessionsSince(from), 0);
  } finally {
    await service('POST', '/__local/realtime/line', { roundTripMs: 0 });
  }
});

// The page's Date runs this far off the true time, its timers and its monotonic clock untouched,
// as with a machine whose clock is wrong or steps; `clock.offset` steps it.
const OFFSET_SCRIPT = (offset) => {
  const True = Date;
  const clock = { offset };
  Object.defineProperty(window, '__e2eClock', { value: clock });
  window.Date = class extends True {
    constructor(...args) {
      if (args.length === 0) super(True.now() + clock.offset);
      else super(...args);
    }

    static now() {
      return True.now() + clock.offset;
    }
  };
};
const DAY_MS = 24 * 60 * 60 * 1000;

test('with the page clock three days ahead events arrive, and after it steps back an hour behind true time a connection cut silently is found and replaced', async (t) => {
  if (process.getuid?.() !== 0) return t.skip('cutting connections needs root (nftables)');
  const { identifier } = await app.page.evaluateOnNewDocument(OFFSET_SCRIPT, 3 * DAY_MS);
  let lift = () => {};
  try {
    await app.page.reload();
    await until('the bridge', () => app.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
    const skew = await app.page.evaluate(() => Date.now() - (performance.timeOrigin + performance.now()));
    assert.ok(Math.abs(skew - 3 * DAY_MS) < 60000, `the page's clock is ${skew} ms off`);
    await service('DELETE', '/__local/log');
    await selectWorkspace(app, WORKSPACE);
    await openGeneral(app.page);
    await until('a realtime session', async () => (await seen()).includes(SESSION), 30000);
    await sleep(1500);
    const shown = (id) => app.page.evaluate((wanted) => document.querySelector(`.workspace-message[data-message-id="${wanted}"]`) !== null, id);
    const ahead = await writeChannelMessage('Uhr drei Tage vor', (status) => assert.equal(status, 200, 'a session with the clock ahead is online'));
    await until('the message written with the clock ahead', () => shown(ahead), SHOWN_WITHIN_MS, 50);

    // A step back of three days and an hour; a while later the connection dies without a word.
    await app.page.evaluate((offset) => { window.__e2eClock.offset = offset; }, -60 * 60 * 1000);
    await sleep(12000);
    lift = dropConnections(connectionsOf(processTree(app.proc.pid), [servicePort]));
    const behind = await writeChannelMessage('Uhr eine Stunde nach', (status) => assert.equal(status, 200, 'Prosody still counts the page online'));
    const cutAt = Date.now();
    // The next half-minute ping, unanswered for ten seconds, and a reconnect.
    const found = await until('the message written after the cut', () => shown(behind), 55000, 200).then(() => true, () => false);
    assert.ok(found, `not shown ${Date.now() - cutAt} ms after the cut; requests ${(await seen()).slice(-12).join(', ')}`);
  } finally {
    lift();
    await app.page.removeScriptToEvaluateOnNewDocument(identifier);
    await app.page.reload();
    await until('the bridge', () => app.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
  }
});
