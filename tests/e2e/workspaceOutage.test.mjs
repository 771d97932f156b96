// End to end: the open workspace channel while its servers fail. The realtime server (the
// service's private Prosody) is killed and the service starts it again: a channel message the
// page missed shows without any user action. The local service restarts (its sessions are gone)
// while a channel message waits in the queue: it waits, not as a conflict, the sign-in screen
// comes back by itself, and after the next sign-in it is delivered exactly once. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { until } from '../support/harness.mjs';
import { CHANNEL, WORKSPACE, openGeneral, storeColleagueMessage } from './generalChannel.mjs';
import { listening, prosodyOfService, running } from './prosodyProcess.mjs';
import { Program, durableRecords, seen, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const { env } = testHome('tavelo-e2e-outage-');
let stopService;
let app;

before(async () => {
  stopService = await startLocalService(env, 'workspace-outage');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
  await openGeneral(app.page);
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

const shownMessages = () =>
  app.page.evaluate(() => [...document.querySelectorAll('.workspace-message')].map((row) => row.textContent));

test('a channel message the page missed while the realtime server was down shows once it is back, without any user action', async () => {
  // The page's realtime connection is up: a pushed event reaches the open channel.
  await until('a workspace realtime session', async () => (await seen()).includes(`POST /api/workspaces/v1/${WORKSPACE}/realtime-session 200`), 30000);
  await new Promise((resolve) => setTimeout(resolve, 1500));

  // Written just before the kill and with no event, so the page can learn of it only by
  // re-reading after its reconnect (the service starts Prosody again within moments, which could
  // otherwise beat a message written after the kill).
  const text = `Während der Störung geschrieben ${Date.now()}`;
  await storeColleagueMessage(text, `msg-e2e-outage-${Date.now()}`);
  const prosody = prosodyOfService(stopService.pid);
  process.kill(prosody.pid, 'SIGKILL');
  await until('Prosody to be gone', () => !running(prosody.pid), 10000);
  // Shown while the server is still down would mean some other path. Read first, then ask
  // whether it is down.
  const shownEarly = (await shownMessages()).some((row) => row.includes(text));
  assert.ok(!(shownEarly && !(await listening(prosody.port))), 'shown before the server came back');

  // The service starts it again with the same configuration and ports.
  await until('Prosody to listen again', () => listening(prosody.port), 15000);
  assert.notEqual(prosodyOfService(stopService.pid).pid, prosody.pid);
  const back = Date.now();
  // The reconnect back-off is bounded by 30.5 s; one read follows the reconnect.
  await until('the message written during the outage', async () => (await shownMessages()).some((row) => row.includes(text)), 45000, 250);
  const waited = Date.now() - back;
  assert.ok(waited < 45000, `shown ${waited} ms after the server came back`);
});

// The sign-in screen after a lost session: a new browser sign-in, whether it offers to retry
// the stored session first or not.
async function signInAgain() {
  await app.page.waitForSelector('.desktop-login__primary:not([disabled])', { timeout: 30000 });
  const fallback = await app.page.$('.desktop-login__fallback');
  await (fallback ?? (await app.page.$('.desktop-login__primary'))).click();
  await app.page.waitForSelector('.app-frame', { timeout: 30000 });
}

const queueOf = async () => {
  const records = await durableRecords(app.page);
  const key = Object.keys(records).find((name) => name.startsWith('tavelo.workspace.offline.v1:') && name.endsWith(':outbox'));
  return key ? JSON.parse(records[key]) : [];
};

test('a channel message queued while the service restarted waits for the next sign-in and is delivered exactly once', async () => {
  await stopService();
  stopService = undefined;

  const text = `Warteschlange über den Neustart ${Date.now()}`;
  await app.page.type('.workspace-composer textarea', text);
  await app.page.click('.workspace-composer button[type="submit"]');
  const row = () => app.page.evaluate((wanted) =>
    [...document.querySelectorAll('.workspace-message--queued')].find((entry) => entry.textContent.includes(wanted))?.textContent ?? '', text);
  await until('the queued message with a plain reason', async () => (await row()).includes('Keine Verbindung'), 30000);
  assert.match(await row(), /Wartet auf Verbindung/);
  assert.doesNotMatch(await row(), /error sending request|Couldn't connect|127\.0\.0\.1/);

  // A fresh service: it knows neither the session nor the workspace lease.
  stopService = await startLocalService(env, 'workspace-outage-restarted');
  let entry;
  await until('a delivery attempt that met the lost session', async () => {
    [entry] = (await queueOf()).filter((item) => item.text === text);
    return entry && /Sitzung|Gerätesitzung/.test(entry.lastError);
  }, 90000, 500);
  assert.equal(entry.status, 'queued', JSON.stringify(entry));
  if (await app.page.$('.workspace-message--queued')) {
    assert.doesNotMatch(await row(), /Konflikt/);
  }

  // The refused session brings the sign-in screen back by itself, in the running window; signing
  // in again delivers the message by itself.
  await until('the sign-in screen without a restart', async () => (await app.page.$('.app-frame')) === null, 90000, 500);
  await signInAgain();
  await selectWorkspace(app, WORKSPACE);
  const stored = async () => {
    const { body: state } = await service('GET', '/__local/state');
    const workspace = state.workspaceSample.workspaces.find((item) => item.summary.workspaceId === WORKSPACE);
    return (workspace.messages[CHANNEL] ?? []).filter((message) => message.text === text).length;
  };
  await until('the delivered message', async () => (await stored()) === 1, 60000, 500).catch(async (error) => {
    const posts = (await seen()).filter((line) => line.includes('/messages'));
    assert.fail(`${error.message}; queue ${JSON.stringify(await queueOf())}; log ${posts.join(', ')}`);
  });
  await until('the queue to be empty', async () => !(await queueOf()).some((item) => item.text === text), 30000);
  // Several flushes later it is still there once.
  await new Promise((resolve) => setTimeout(resolve, 7000));
  assert.equal(await stored(), 1);
});
