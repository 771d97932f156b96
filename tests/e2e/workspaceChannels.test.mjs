// End to end: channels, threads and files of the sample workspace in the real window against
// the local service. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { automationRequest, storedConnection } from '../../scripts/automation-request.mjs';
import { until } from '../support/harness.mjs';
import { pickInFileDialog } from './fileDialog.mjs';
import { BROWSER_FORWARD, Program, seen, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const CHANNEL = 'ch-local-general';
const { env, openerLog } = testHome('tavelo-e2e-channels-');
let stopService;
let app;

before(async () => {
  stopService = await startLocalService(env, 'workspace-channels');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await app.page.waitForSelector(`select.context-switcher option[value="${WORKSPACE}"]`, { timeout: 30000 });
  await app.page.select('select.context-switcher', WORKSPACE);
  await app.page.waitForSelector(`.workspace-root[data-workspace-id="${WORKSPACE}"]`, { timeout: 30000 });
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

const clickText = (selector, text) =>
  app.page.evaluate((sel, wanted) => {
    const target = [...document.querySelectorAll(sel)].find((element) => element.textContent.includes(wanted));
    if (!target) return false;
    target.click();
    return true;
  }, selector, text);

test('a message sent in a channel is listed and stored once', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="channels"]');
  await page.waitForSelector('.workspace-channel-directory', { timeout: 30000 });
  await until('the channel entry', () => clickText('.workspace-directory-channel', 'allgemein'));
  await page.waitForSelector(`.workspace-message[data-message-id="msg-local-1"]`, { timeout: 30000 });
  await page.type('.workspace-composer textarea', 'Hallo aus dem Test');
  await page.click('.workspace-composer button[type="submit"]');
  await until('the sent message in the list', () =>
    page.evaluate(() => [...document.querySelectorAll('.workspace-message[data-message-id]')].some((m) => m.textContent.includes('Hallo aus dem Test'))), 30000);
  // "Senden" waits while the message is stored and stays off with the empty draft: the user
  // goes on in the message field.
  await until('focus in the message field', () => page.evaluate(() => document.activeElement?.matches('.workspace-composer textarea') === true), 5000);
  const post = `POST /api/workspaces/v1/${WORKSPACE}/channels/${CHANNEL}/messages`;
  await new Promise((resolve) => setTimeout(resolve, 4000));
  // A queue flush may overlap a slow first delivery and repeat it under the same request id.
  const posts = (await seen()).filter((line) => line.startsWith(`${post} `));
  assert.ok(posts.length >= 1 && posts.every((line) => line === `${post} 201`), posts.join(', '));
  const { body: state } = await service('GET', '/__local/state');
  const workspace = state.workspaceSample.workspaces.find((entry) => entry.summary.workspaceId === WORKSPACE);
  assert.equal(workspace.messages[CHANNEL].filter((m) => m.text === 'Hallo aus dem Test').length, 1);
  assert.equal(await page.evaluate(() =>
    [...document.querySelectorAll('.workspace-message[data-message-id]')].filter((m) => m.textContent.includes('Hallo aus dem Test')).length), 1);
});

test('a thread opens with its reply and takes a new one', async () => {
  const { page } = app;
  await page.evaluate(() => {
    const row = document.querySelector('.workspace-message[data-message-id="msg-local-1"]');
    [...row.querySelectorAll('button')].find((b) => b.textContent === 'Thread öffnen').click();
  });
  await page.waitForSelector('.workspace-thread [data-message-id="msg-local-reply-1"]', { timeout: 30000 });
  await page.type('#workspace-thread-reply', 'Antwort aus dem Test');
  await clickText('.workspace-thread button', 'Antwort senden');
  await until('the reply in the thread', () =>
    page.evaluate(() => [...document.querySelectorAll('.workspace-thread [data-message-id]')].some((m) => m.textContent.includes('Antwort aus dem Test'))), 30000);
});

test('an unsent channel text and thread reply are still there after a visit to another area', async () => {
  const { page } = app;
  const value = (selector) => page.$eval(selector, (field) => field.value);
  await page.type('#workspace-thread-reply', 'Halbe Antwort');
  await clickText('.workspace-thread button', 'Thread schließen');
  await page.waitForSelector('.workspace-composer textarea', { timeout: 30000 });
  await page.type('.workspace-composer textarea', 'Halber Entwurf');

  await page.click('.dock-item[data-section="files"]');
  await page.waitForSelector('.workspace-file-card', { timeout: 30000 });
  await page.click('.dock-item[data-section="channels"]');
  await page.waitForSelector('.workspace-composer textarea', { timeout: 30000 });
  assert.equal(await value('.workspace-composer textarea'), 'Halber Entwurf');
  await page.evaluate(() => {
    const row = document.querySelector('.workspace-message[data-message-id="msg-local-1"]');
    [...row.querySelectorAll('button')].find((b) => b.textContent === 'Thread öffnen').click();
  });
  await page.waitForSelector('#workspace-thread-reply', { timeout: 30000 });
  assert.equal(await value('#workspace-thread-reply'), 'Halbe Antwort');
});

test('a thread left open is open again after a visit to the files area, with the channel draft behind it', async () => {
  const { page } = app;
  const value = (selector) => page.$eval(selector, (field) => field.value);
  await page.waitForSelector('#workspace-thread-reply', { timeout: 30000 });
  await page.click('.dock-item[data-section="files"]');
  await page.waitForSelector('.workspace-file-card', { timeout: 30000 });
  await page.click('.dock-item[data-section="channels"]');
  await page.waitForSelector('.workspace-thread [data-message-id="msg-local-reply-1"]', { timeout: 30000 });
  assert.equal(await value('#workspace-thread-reply'), 'Halbe Antwort');
  await clickText('.workspace-thread button', 'Thread schließen');
  await page.waitForSelector('.workspace-composer textarea', { timeout: 30000 });
  assert.equal(await value('.workspace-composer textarea'), 'Halber Entwurf');
});

test('a workspace text file previews from the storage stand-in', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="files"]');
  await page.waitForSelector('.workspace-file-card', { timeout: 30000 });
  await until('the file card', () => clickText('.workspace-file-card__open', 'Willkommen.txt'));
  await until('the preview button', () => clickText('.workspace-file-preview button', 'Vorschau öffnen'), 30000);
  await page.waitForSelector('.workspace-file-preview__text', { timeout: 30000 });
  assert.match(await app.text('.workspace-file-preview__text'), /Willkommen im Studio\./);
});

test('a file picked in the file dialog is uploaded into the files area and previews', async () => {
  const { page } = app;
  const name = `Protokoll-${Date.now()}.txt`;
  const file = join(mkdtempSync(join(tmpdir(), 'tavelo-e2e-pick-')), name);
  writeFileSync(file, 'Aus dem Dateidialog hochgeladen.\n');
  await service('DELETE', '/__local/log');

  await pickInFileDialog(app, () => clickText('.workspace-files__actions button.primary', 'Dateien hinzufügen'), file);
  await until('the uploaded file card', () => clickText('.workspace-file-card__open', name), 30000);
  // The inspector may still show the previous file when first asked; ask until the text shows.
  await until('the preview text', async () => {
    if (/Aus dem Dateidialog hochgeladen\./.test(await app.text('.workspace-file-preview__text'))) return true;
    await clickText(`.workspace-file-preview[aria-label="${name}"] button`, 'Vorschau öffnen');
    return false;
  }, 30000, 500);

  const log = await seen();
  for (const step of [`POST /api/workspaces/v1/${WORKSPACE}/files/upload-plan 200`, `PUT /workspaces/${WORKSPACE}/files/`]) {
    assert.ok(log.some((line) => line.startsWith(step)), `${step}: ${log.join(', ')}`);
  }
  assert.ok(log.some((line) => /^POST \/api\/workspaces\/v1\/ws-local-nordlicht\/files\/[^/]+\/versions\/[^/]+\/complete 200$/.test(line)), log.join(', '));
});

// The command-line side of the automation interface, as scripts/automation-request.mjs reaches
// it: the window grants access, the client reads the stored connection and posts a message.
test('a message sent through a granted automation messageSend reaches the channel', async () => {
  const { page } = app;
  const enabled = await app.invoke('tavelo_automation_enable', { config: { workspaceId: WORKSPACE, capabilities: ['messagesWrite'], durationMinutes: 30 } });
  assert.ok(enabled.ok, enabled.error);
  try {
    const text = `Von der Automatisierung ${Date.now()}`;
    const answer = await automationRequest(storedConnection(env), { type: 'messageSend', channelId: CHANNEL, text, attachmentFileIds: [] });
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { body: state } = await service('GET', '/__local/state');
    const stored = state.workspaceSample.workspaces.find((entry) => entry.summary.workspaceId === WORKSPACE).messages[CHANNEL];
    assert.equal(stored.filter((message) => message.text === text).length, 1);
    await page.click('.dock-item[data-section="channels"]');
    await until('the channel entry', () => clickText('.workspace-directory-channel', 'allgemein'));
    await until('the automation message in the list', () =>
      page.evaluate((wanted) => [...document.querySelectorAll('.workspace-message[data-message-id]')].some((m) => m.textContent.includes(wanted)), text), 60000);
  } finally {
    await app.invoke('tavelo_automation_revoke');
  }
});

// The desktop's browser knows nothing of the development program's mappings: the download it
// is given stays on the local service.
test('"Herunterladen" hands the browser a download on the local service', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="files"]');
  await page.waitForSelector('.workspace-file-card', { timeout: 30000 });
  await until('the download button', () => clickText('.workspace-file-card button', 'Herunterladen'), 30000);
  const bucket = `open ${BROWSER_FORWARD}/tavelo-workspaces.s3.eu-central-1.amazonaws.com/workspaces/${WORKSPACE}/files/`;
  await until('the download in the browser', () => existsSync(openerLog) && readFileSync(openerLog, 'utf8').includes(bucket), 20000);
  assert.doesNotMatch(readFileSync(openerLog, 'utf8'), /open https:\/\/[^/]*amazonaws\.com/);
});
