// End to end: a meeting is scheduled in the real window and listed, and joining the live
// meeting opens the live room, which connects to the meeting's Janus room with the join
// authority. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import { artifacts, seen, service, startInWorkspace, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const MEETINGS = `/api/workspaces/v1/${WORKSPACE}/meetings`;
const { env, openerLog } = testHome('tavelo-e2e-meetings-');
let app;
let stop;

before(async () => {
  ({ app, stop } = await startInWorkspace(env, 'meetings', WORKSPACE));
});

after(async () => {
  await stop?.();
});

const titles = (group) =>
  app.page.$$eval(`section[aria-label="${group}"] .workspace-meeting-entry__title`, (buttons) => buttons.map((button) => button.textContent));

// Replacing the count by keyboard: with every keystroke clamped, "1" became 2 and "10" 20.
test('a series count typed by keyboard is taken as typed, and one out of range is brought into range on leaving the field', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="meetings"]');
  await page.waitForSelector('.workspace-meetings__commands button:not(.primary-button)', { timeout: 30000 });
  await page.click('.workspace-meetings__commands button:not(.primary-button)');
  const dialog = '.workspace-meetings__schedule';
  await page.waitForSelector(dialog);
  await page.type(`${dialog} input[maxlength="160"]`, 'Serie per Tastatur');
  await page.select(`${dialog} .workspace-meetings__recurrence select`, 'weekly');
  const [interval, count] = await page.$$(`${dialog} .workspace-meetings__recurrence input[type="number"]`);
  const value = (handle) => handle.evaluate((input) => input.value);

  await count.click({ clickCount: 3 });
  await page.keyboard.type('30');
  await page.keyboard.press('Tab');
  assert.equal(await value(count), '24');
  await count.click({ clickCount: 3 });
  await page.keyboard.type('10');
  await interval.click({ clickCount: 3 });
  await page.keyboard.press('Backspace');
  await page.keyboard.type('2');
  await page.keyboard.press('Tab');
  assert.deepEqual([await value(interval), await value(count)], ['2', '10']);

  await page.click(`${dialog} button[type="submit"]`);
  await page.waitForSelector(dialog, { hidden: true, timeout: 15000 });
  const { body: state } = await service('GET', '/__local/state');
  const workspace = state.workspaceSample.workspaces.find((entry) => entry.summary.workspaceId === WORKSPACE);
  const series = workspace.meetings.filter((meeting) => meeting.title === 'Serie per Tastatur');
  assert.equal(series.length, 10);
  assert.deepEqual([series[0].recurrence.interval, series[0].recurrence.count], [2, 10]);
});

test('a scheduled meeting shows in the overview and goes to the calendar, and joining the live one connects its room', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="meetings"]');
  await until('the live sample meeting', async () => (await titles('Aktuelle Meetings').catch(() => [])).includes('Studio-Daily'), 30000);

  await page.click('.workspace-meetings__commands button:not(.primary-button)');
  const dialog = '.workspace-meetings__schedule';
  await page.waitForSelector(dialog);
  await page.type(`${dialog} input[maxlength="160"]`, 'Druckabnahme');
  await page.click(`${dialog} button[type="submit"]`);
  await page.waitForSelector(dialog, { hidden: true, timeout: 15000 });
  await until('the new meeting among the upcoming ones', async () => (await titles('Anstehend')).includes('Druckabnahme'));
  // "Termin planen" waits while the meeting is created and listed; focus comes back to it.
  await until('focus on Termin planen', () => page.evaluate(() =>
    document.activeElement?.matches('.workspace-meetings__commands button:not(.primary-button)') === true), 10000);

  // Its calendar file is saved privately and handed to the default application.
  const [created] = await page.$$('xpath/.//button[contains(@class, "workspace-meeting-entry__title")][normalize-space()="Druckabnahme"]');
  await created.click();
  writeFileSync(openerLog, '');
  await (await page.waitForSelector('xpath/.//aside[contains(@class, "workspace-meetings__inspector")]//button[normalize-space()="Kalender"]')).click();
  const opened = await until('the calendar opener', () => {
    const line = existsSync(openerLog) && readFileSync(openerLog, 'utf8').split('\n').find((entry) => entry.startsWith('open-file '));
    return line || null;
  });
  assert.match(readFileSync(/^open-file \d+ (.+\.ics)$/.exec(opened)[1], 'utf8'), /SUMMARY:Druckabnahme/);

  const live = await page.$('section[aria-label="Aktuelle Meetings"] .workspace-meeting-entry');
  await (await live.$('.workspace-meeting-entry__actions .primary-button')).click();
  const room = '[data-testid="workspace-meeting-room"]';
  await page.waitForSelector(`${room}[data-phase="preview"]`, { timeout: 30000 });
  // Listening only: no media is captured, the room still joins the gateway.
  const listen = await page.waitForSelector(`xpath/.//button[normalize-space(.)="Nur zuhören"]`);
  await listen.click();
  await page.waitForSelector(`${room}[data-phase="connected"]`, { timeout: 30000 });
  await page.screenshot({ path: join(artifacts, 'e2e-meetings.png') });
  assert.equal(await page.$('.workspace-meetings .workspace-error'), null);

  const log = await seen();
  assert.ok(log.includes(`POST ${MEETINGS} 201`), log.join(', '));
  assert.ok(log.some((entry) => /^POST \/api\/workspaces\/v1\/ws-local-nordlicht\/meetings\/mtg-[^/]+\/join-authority 200$/.test(entry)), log.join(', '));
  assert.ok(log.some((entry) => /^POST \/lb\/v2\/calls\/mtg-[^/]+\/join 200$/.test(entry)), log.join(', '));
});
