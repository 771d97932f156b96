// End to end: the workspace's tasks, calendar and administration areas in the real window
// against the local service. Run by scripts/test-e2e.sh.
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

test('a new task is created and moved to done', async () => {
  await openArea('tasks', '.workspace-task-board .workspace-task-card');
  const { page } = app;
  await page.click('.workspace-tasks__header .primary-button');
  await page.waitForSelector('.workspace-task-editor');
  await page.type('.workspace-task-editor input', 'Plakat für Hafenwerk');
  await page.click('.workspace-task-editor button[type="submit"]');
  await until('the created notice', async () => (await textOf('.workspace-tasks__notice')) === 'Aufgabe angelegt.');

  const status = 'select[aria-label="Status von Plakat für Hafenwerk"]';
  await page.waitForSelector(`.workspace-task-column[data-status="todo"] ${status}`);
  await page.select(status, 'done');
  await page.waitForSelector(`.workspace-task-column[data-status="done"] ${status}`, { timeout: 15000 });
  await page.screenshot({ path: join(artifacts, 'e2e-workspace-tasks.png') });

  const log = await seen();
  assert.ok(log.includes(`POST /api/workspaces/v1/${WORKSPACE}/tasks 201`), log.join(', '));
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
