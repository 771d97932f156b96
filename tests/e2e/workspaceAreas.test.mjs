// End to end: the workspace's files, tasks, calendar and administration areas in the real
// window against the local service. Run by scripts/test-e2e.sh. Where an answer must arrive
// after the user's next step, the local service holds the request until the test lets it go.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import { Program, artifacts, seen, service, selectWorkspace, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const { env, openerLog } = testHome('tavelo-e2e-workspace-');
let stopService;
let app;

before(async () => {
  stopService = await startLocalService(env, 'workspace-areas');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

async function openArea(section, selector) {
  await app.page.click(`.dock-item[data-section="${section}"]`);
  await app.page.waitForSelector(selector, { timeout: 30000 });
}

const textOf = (selector) => app.text(selector);

const holds = {
  set: (method, path) => service('POST', '/__local/holds', { method, path }),
  arrived: async (method, path) =>
    (await service('GET', '/__local/holds')).body.find((hold) => hold.key === `${method} ${path}`)?.arrived ?? 0,
  release: (method, path) => service('POST', '/__local/holds/release', { method, path }),
};
const answered = async (entry) => (await seen()).filter((line) => line === entry).length;

// Clicks twice in a row while the first click's request is held, then lets it go: the second
// click must not have sent another.
async function doubleClickHeld(selector, method, path) {
  await until('the button enabled', () => app.page.$eval(selector, (button) => !button.disabled));
  await holds.set(method, path);
  await app.page.click(selector, { count: 2 });
  await until('the held request', async () => (await holds.arrived(method, path)) >= 1);
  const arrived = await holds.arrived(method, path);
  await holds.release(method, path);
  return arrived;
}

test('a new task is created and moved to done', async () => {
  await openArea('tasks', '.workspace-task-board .workspace-task-card');
  const { page } = app;
  await page.click('.workspace-tasks__header .primary-button');
  await page.waitForSelector('.workspace-task-editor');
  await page.type('.workspace-task-editor input', 'Plakat für Hafenwerk');
  const tasksPath = `/api/workspaces/v1/${WORKSPACE}/tasks`;
  assert.equal(await doubleClickHeld('.workspace-task-editor button[type="submit"]', 'POST', tasksPath), 1);
  await until('the created notice', async () => (await textOf('.workspace-tasks__notice')) === 'Aufgabe angelegt.');

  const status = 'select[aria-label="Status von Plakat für Hafenwerk"]';
  await page.waitForSelector(`.workspace-task-column[data-status="todo"] ${status}`);
  await page.select(status, 'done');
  await page.waitForSelector(`.workspace-task-column[data-status="done"] ${status}`, { timeout: 15000 });
  await page.screenshot({ path: join(artifacts, 'e2e-workspace-tasks.png') });

  const log = await seen();
  assert.equal(await answered(`POST ${tasksPath} 201`), 1, log.join(', '));
  assert.ok(log.some((entry) => /^PUT \/api\/workspaces\/v1\/ws-local-nordlicht\/tasks\/task-[^/]+\/status 200$/.test(entry)), log.join(', '));
});

test('the week is exported as a private .ics file that the calendar opener receives', async () => {
  await openArea('calendar', '.workspace-calendar-card');
  writeFileSync(openerLog, '');
  await app.page.click('.workspace-calendar__navigation button:last-child');
  const opened = await until('the calendar opener', () => {
    const line = existsSync(openerLog) && readFileSync(openerLog, 'utf8').split('\n').find((entry) => entry.startsWith('open-file '));
    return line || null;
  });
  const [, mode, file] = /^open-file (\d+) (.+\.ics)$/.exec(opened) ?? [];
  assert.equal(mode, '600', opened);
  assert.match(readFileSync(file, 'utf8'), /SUMMARY:Studio-Standup/);
  assert.equal(await app.page.$('.workspace-calendar .workspace-error'), null);
  const log = await seen();
  assert.ok(log.includes(`GET /api/workspaces/v1/${WORKSPACE}/calendar/calendar.ics 200`), log.join(', '));
});

test('a member is invited by e-mail from the administration', async () => {
  await openArea('admin', '.workspace-admin-invite');
  const { page } = app;
  await page.type('.workspace-admin-invite input[type="email"]', 'Lina.Vogt@Example.test');
  await until('the summary', async () => (await textOf('.workspace-admin-invite__summary'))?.includes('lina.vogt@example.test'));
  await page.click('.workspace-admin-invite button[type="submit"]');
  await until('the success line', async () =>
    (await textOf('.workspace-admin-message--success')) === 'Einladung versendet oder vorhandenes Mitglied zugeordnet.');
  await until('the listed invitation', async () =>
    (await page.$$eval('.workspace-admin-invitation__who', (rows) => rows.map((row) => row.textContent))).includes('lina.vogt@example.test'));
  await page.screenshot({ path: join(artifacts, 'e2e-workspace-admin.png') });
  const log = await seen();
  assert.ok(log.includes(`POST /api/workspaces/v1/${WORKSPACE}/invitations/email/resolve 200`), log.join(', '));
});

test('a policy save refused after a success shows only its error, in view at the top', async () => {
  const { page } = app;
  await until('the success line of the invitation', async () => (await textOf('.workspace-admin-message--success')) !== null);
  const messages = await page.waitForSelector('.workspace-admin-policy__number input');
  await messages.click({ clickCount: 3 });
  await page.keyboard.type('0');
  await page.click('.workspace-admin-policy button[type="submit"]');
  await until('the refusal', async () => (await textOf('.workspace-error.workspace-admin-message')) === 'Nachrichten: Gib eine ganze Zahl von 1 bis 3650 Tagen an.');
  assert.equal(await textOf('.workspace-admin-message--success'), null);
  // Nothing covers the error: the point at its middle belongs to it.
  assert.ok(await page.$eval('.workspace-error.workspace-admin-message', (line) => {
    const box = line.getBoundingClientRect();
    return line.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
  }));
});

test('a link made for one file stays with it when another file opens first, and a double-clicked comment is stored once', async () => {
  await openArea('files', '.workspace-folder-card');
  const { page } = app;
  const files = `/api/workspaces/v1/${WORKSPACE}/files`;
  const inspectorTitle = () => textOf('.workspace-file-inspector h2');
  const open = async (name) => {
    await page.click(`.workspace-file-card__open ::-p-text(${name})`);
    await until(`the inspector of ${name}`, async () => (await inspectorTitle()) === name);
  };
  await page.click('.workspace-folder-card button');
  await page.waitForSelector('.workspace-file-card__open ::-p-text(Protokoll-002.txt)', { timeout: 30000 });
  await open('Protokoll-001.txt');

  const sharesPath = `${files}/file-local-log-001/external-shares`;
  await holds.set('POST', sharesPath);
  await page.click('.workspace-file-shares ::-p-text(Link erstellen und kopieren)');
  await until('the held link request', async () => (await holds.arrived('POST', sharesPath)) === 1);
  await open('Protokoll-002.txt');
  await holds.release('POST', sharesPath);
  await until('the link answered', async () => (await answered(`POST ${sharesPath} 201`)) === 1);
  // The button is free again once the answer was handled.
  await until('the link action ended', () =>
    page.$eval('.workspace-file-shares ::-p-text(Link erstellen und kopieren)', (button) => !button.disabled));
  assert.equal(await page.$('.workspace-file-shares input'), null, 'no link on the other file');
  assert.equal((await page.$$('.workspace-file-shares li')).length, 0, 'no share on the other file');

  await open('Protokoll-001.txt');
  await until('the share on its own file', async () => (await page.$$('.workspace-file-shares li')).length === 1);

  const commentsPath = `${files}/file-local-log-001/comments`;
  await page.type('.workspace-file-comments textarea', 'Geprüft, passt.');
  assert.equal(await doubleClickHeld('.workspace-file-comments button[type="submit"]', 'POST', commentsPath), 1);
  await until('the comment listed', async () =>
    (await page.$$eval('.workspace-file-comments li', (items) => items.map((item) => item.textContent))).some((text) => text.endsWith('Geprüft, passt.')));
  await until('the draft cleared', () => page.$eval('.workspace-file-comments textarea', (field) => field.value === ''));
  assert.equal((await page.$$('.workspace-file-comments li')).length, 1);
  assert.equal(await answered(`POST ${commentsPath} 201`), 1);
  await page.screenshot({ path: join(artifacts, 'e2e-workspace-files.png') });
});

test('a double-clicked calendar save creates one event', async () => {
  await openArea('calendar', '.workspace-calendar__form');
  const { page } = app;
  const eventsPath = `/api/workspaces/v1/${WORKSPACE}/calendar/events`;
  await page.type('.workspace-calendar__form input', 'Abnahme Hafenwerk');
  assert.equal(await doubleClickHeld('.workspace-calendar__form button[type="submit"]', 'POST', eventsPath), 1);
  await until('the form reset', () => page.$eval('.workspace-calendar__form input', (field) => field.value === ''));
  assert.equal(await answered(`POST ${eventsPath} 201`), 1);
  assert.equal(await app.page.$('.workspace-calendar .workspace-error'), null);
});
