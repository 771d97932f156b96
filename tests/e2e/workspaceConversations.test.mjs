// End to end: a workspace direct conversation whose message waits in the page's durable queue
// while the service refuses it, across a restart of the program, and a workspace notification
// that reaches the desktop's notification server. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { until } from '../support/harness.mjs';
import { Program, artifacts, seen, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const CONVERSATION = 'conv-local-jonas';
const POST = `POST /api/workspaces/v1/${WORKSPACE}/conversations/${CONVERSATION}/messages`;
// Debian's Python, which has the GObject bindings the server needs.
const python = '/usr/bin/python3';
const notificationServer = fileURLToPath(new URL('../push/fake_notification_server.py', import.meta.url));
const { home, env } = testHome('tavelo-e2e-conversations-');
const notificationLog = join(home, 'notifications.jsonl');
let notifications;
let stopService;
let app;

async function startApp() {
  app = new Program(env);
  await app.start();
}

async function openConversation() {
  const { page } = app;
  await page.click('.dock-item[data-section="chats"]');
  // Jonas's row once the list has brought his conversation.
  await page.waitForSelector(`.thread-row[data-row-key="member:mem-local-jonas"][data-conversation-id="${CONVERSATION}"]`, { timeout: 30000 });
  await page.click('.thread-row[data-row-key="member:mem-local-jonas"]');
  await page.waitForSelector('.workspace-direct-canvas .message-row[data-message-id="msg-local-dm-1"]', { timeout: 30000 });
}

const pendingTexts = () =>
  app.page.evaluate(() => [...document.querySelectorAll('.workspace-chat-pending li')].map((item) => item.textContent));

const refuseSending = (refuseWith) =>
  service('PUT', `/__local/workspaces/${WORKSPACE}/conversation-sending`, { refuseWith });

before(async () => {
  // The desktop's notification server on the test's session bus, before the program asks for it.
  notifications = spawn(python, [notificationServer, notificationLog], { stdio: ['pipe', 'ignore', 'inherit'] });
  await until('the notification server', () => existsSync(`${notificationLog}.ready`), 15000);
  stopService = await startLocalService(env, 'workspace-conversations');
  await service('POST', '/__local/reset');
  await startApp();
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
});

after(async () => {
  await app?.stop();
  await stopService?.();
  notifications?.stdin.end();
  notifications?.kill('SIGTERM');
});

test('a message sent while the service refuses stays pending across a restart and is delivered once it accepts', async () => {
  await refuseSending(503);
  await openConversation();
  await app.page.type('.workspace-direct-canvas .composer textarea', 'Offline geschrieben');
  await app.page.click('.workspace-direct-canvas .composer button[type="submit"]');
  await until('the refused attempt', async () => (await seen()).includes(`${POST} 503`), 30000);
  assert.match((await pendingTexts()).join('|'), /Offline geschrieben.*Lokal gespeichert\. Wird automatisch gesendet\./);

  await app.stop();
  await startApp();
  await app.page.waitForSelector('.app-frame', { timeout: 30000 });
  await selectWorkspace(app, WORKSPACE);
  await openConversation();
  await until('the pending message after the restart', async () => (await pendingTexts()).some((text) => text.includes('Offline geschrieben')), 15000);

  await refuseSending(null);
  await until('the delivered message', () => app.page.evaluate(() =>
    [...document.querySelectorAll('.workspace-direct-canvas .message-row[data-message-id]')].some((row) => row.textContent.includes('Offline geschrieben'))), 90000);
  await until('the empty pending list', async () => (await pendingTexts()).length === 0, 15000);
  await app.page.screenshot({ path: join(artifacts, 'e2e-workspace-conversation.png') });
  assert.equal((await seen()).filter((line) => line === `${POST} 201`).length, 1);
});

test('a workspace notification added at the service reaches the notification server', async () => {
  // The first pass only records what is there; a later one shows what was added since.
  const key = `tavelo-workspace-native-notifications-v2:${WORKSPACE}:mem-local-owner`;
  await until('the notifier\'s first pass', () => app.page.evaluate((name) => localStorage.getItem(name) !== null, key), 60000);
  const added = await service('POST', `/__local/workspaces/${WORKSPACE}/notifications`, { title: 'Mention in #design', body: 'Aus dem Test' });
  assert.equal(added.status, 201);
  await app.page.evaluate(() => window.dispatchEvent(new Event('focus')));
  const shown = await until('the system notification', () => {
    const lines = existsSync(notificationLog) ? readFileSync(notificationLog, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : [];
    return lines.find((line) => line.body.includes('Aus dem Test'));
  }, 45000);
  assert.equal(shown.summary, 'Nordlicht Studio · Erwähnung in #design');
  assert.equal(shown.body, 'Aus dem Test');
});
