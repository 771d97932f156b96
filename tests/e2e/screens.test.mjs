// End to end: the built screens under the real page policy and the real capability scope.
// Run by scripts/test-e2e.sh, which provides the display, the bus and TAVELO_LOCAL_PROGRAM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { PNG } from 'pngjs';

import { until } from '../support/harness.mjs';
import { pickInFileDialog } from './fileDialog.mjs';
import { BROWSER_FORWARD, Program, seen, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const { env, openerLog } = testHome('tavelo-e2e-screens-');
let stopService;
// The window of the first test, signed in and on the media library, serves the next.
let app;

before(async () => {
  stopService = await startLocalService(env, 'screens');
});
after(async () => {
  await app?.stop();
  await stopService?.();
});

// Collects the page's policy violations, from the console and from the document's events.
async function watchPolicy(page) {
  const messages = [];
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) messages.push(message.text());
  });
  await page.evaluate(() => {
    window.__policyViolations = [];
    document.addEventListener('securitypolicyviolation', (event) =>
      window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`));
  });
  return async () => [...messages, ...(await page.evaluate(() => window.__policyViolations))];
}

// The script files the page runs, as the debugger sees them parse (resource timing has no
// entries for the app scheme).
async function watchScripts(page) {
  const urls = new Set();
  const session = await page.createCDPSession();
  session.on('Debugger.scriptParsed', (event) => { if (event.url.endsWith('.js')) urls.add(event.url); });
  await session.send('Debugger.enable');
  return () => [...urls];
}

test('areas load as chunks of their own under the page policy, and the opener admits the documents confirmation page', async () => {
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  const { page } = app;
  const violations = await watchPolicy(page);
  const loadedScripts = await watchScripts(page);

  await signInFromLoginScreen(app);
  const atSignIn = loadedScripts();
  assert.ok(!atSignIn.some((name) => name.includes('/assets/AccountPages-')), atSignIn.join(', '));
  await page.click('.dock-settings');
  await until('the user\'s name', async () => (await app.text('.account-profile__name'))?.includes('mara.lindqvist'));
  await page.click('.dock-item[data-section="library"]');
  await page.waitForSelector('.media-card', { timeout: 30000 });
  const scripts = loadedScripts();
  for (const chunk of ['/assets/AccountPages-', '/assets/MediaLibrary-']) {
    assert.ok(scripts.some((name) => name.includes(chunk)), `${chunk} loaded: ${scripts.join(', ')}`);
  }
  // The sample library's thumbnails are served.
  await until('a thumbnail', () => page.$eval('.media-card img', (image) => image.complete && image.naturalWidth > 0));
  assert.deepEqual(await violations(), []);

  // What "Reopen authorization" asks of the opener: the confirmation page, and no other page of that host.
  const verify = 'https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify?user_code=AB-12';
  const opened = await app.invoke('plugin:opener|open_url', { url: verify });
  assert.ok(opened.ok, `open_url: ${opened.error}`);
  await until('the stand-in opener', () =>
    existsSync(openerLog) &&
    readFileSync(openerLog, 'utf8').includes(`open ${BROWSER_FORWARD}/documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify`));
  const other = await app.invoke('plugin:opener|open_url', { url: 'https://documents.fenro.cloud/api/tavelo-documents-connector/documents' });
  assert.equal(other.ok, false);
  assert.match(other.error, /Permission denied/);
});

test('a picture picked in the file dialog is uploaded into the media library and shown', async () => {
  const { page } = app;
  const name = `Hafen-${Date.now()}.png`;
  const file = join(mkdtempSync(join(tmpdir(), 'tavelo-e2e-pick-')), name);
  const png = new PNG({ width: 16, height: 16 });
  png.data.fill(200);
  writeFileSync(file, PNG.sync.write(png));
  await service('DELETE', '/__local/log');

  await pickInFileDialog(app, () => page.click('.library-canvas__actions .primary-button'), file);
  // The picture comes back from the storage stand-in, so its width proves the round trip.
  await until('the uploaded card with its picture', () => page.$$eval('.media-card', (cards, wanted) => cards.some((c) =>
    c.querySelector('.media-card__name')?.textContent === wanted && c.querySelector('img')?.naturalWidth === 16), name), 30000);
  const log = await seen();
  assert.ok(log.includes('POST /api/mobile/library/items/upload-plan 200'), log.join(', '));
  assert.ok(log.some((line) => /^POST \/api\/mobile\/library\/items\/item-[^/]+\/confirm 200$/.test(line)), log.join(', '));
});

test('the help page asks the local update feed and says the program is up to date', async () => {
  const { page } = app;
  await service('DELETE', '/__local/log');
  await page.click('.dock-help');
  await page.waitForSelector('.help-view', { timeout: 30000 });
  await until('the check button', () => page.evaluate(() => {
    const button = [...document.querySelectorAll('.help-actions button')].find((b) => !b.disabled && /Nach Updates suchen|Check for updates/.test(b.textContent));
    button?.click();
    return Boolean(button);
  }));
  await until('the feed request', async () => (await seen()).some((line) => /^GET \/tavelo-desktop\/updates\/[^/]+\/[^/]+\/latest\.json 204$/.test(line)), 30000);
  await until('the up-to-date status', () => page.$eval('.update-status', (status) =>
    status.dataset.status !== 'checking' && status.textContent === 'Tavelo Desktop ist auf dem neuesten Stand.'), 30000);
});

// The documents connector against the local service: linked by device code (the test confirms
// the code as the user does on the page the browser opened), the library listed, a document's
// download handed to the browser, and the link ended again.
test('team documents link by device code, list the library, open a document and disconnect', async () => {
  const { page } = app;
  const clickButton = (scope, name) => page.evaluate((sel, wanted) => {
    const button = [...document.querySelectorAll(`${sel} button`)].find((b) => !b.disabled && b.textContent.trim() === wanted);
    button?.click();
    return Boolean(button);
  }, scope, name);
  await service('DELETE', '/__local/log');
  await page.click('.dock-item[data-section="library"]');
  await until('the way into team documents', () => clickButton('.library-canvas__actions', 'Team-Dokumente'), 30000);
  await until('the link button', () => clickButton('.documents-connector', 'Team-Dokumente verbinden'), 30000);
  await page.waitForSelector('.documents-connector__code', { timeout: 30000 });
  const userCode = await app.text('.documents-connector__code');
  const verify = '/api/tavelo-documents-connector/auth/device/verify';
  await until('the confirmation page in the browser', () => existsSync(openerLog) && readFileSync(openerLog, 'utf8').includes(`open ${BROWSER_FORWARD}/documents.fenro.cloud${verify}`), 20000);
  assert.equal((await service('POST', verify, { user_code: userCode })).status, 200);

  await until('the linked library with its document', () => page.evaluate(() =>
    [...document.querySelectorAll('.documents-card')].some((card) => card.textContent.includes('Handbuch für Neue'))), 30000);
  await page.evaluate(() => [...document.querySelectorAll('.documents-card')].find((c) => c.textContent.includes('Handbuch für Neue')).click());
  await until('the download in the browser', () =>
    readFileSync(openerLog, 'utf8').includes(`open ${BROWSER_FORWARD}/tavelo-document-vault.s3.eu-central-1.amazonaws.com/documents/doc-local-handbuch/ver-local-handbuch-1`), 20000);

  await until('the disconnect', () => clickButton('.documents-connector__actions', 'Trennen'), 10000);
  await until('the link button again', () => page.evaluate(() =>
    [...document.querySelectorAll('.documents-connector button')].some((b) => b.textContent.trim() === 'Team-Dokumente verbinden')), 30000);
  const log = await seen();
  for (const step of ['POST /api/tavelo-documents-connector/auth/device/start 200', 'POST /api/tavelo-documents-connector/auth/device/token 200',
    'GET /api/tavelo-documents-connector/documents/bootstrap 200', 'GET /api/tavelo-documents-connector/documents/doc-local-handbuch/versions/ver-local-handbuch-1/download 200',
    'POST /api/tavelo-documents-connector/auth/revoke 200']) {
    assert.ok(log.includes(step), `${step}: ${log.join(', ')}`);
  }
  // No router's words reach the screen.
  assert.doesNotMatch(await app.text('.documents-connector'), /Keine Route/);
});
