// End to end: the built screens under the real page policy and the real capability scope.
// Run by scripts/test-e2e.sh, which provides the display, the bus and TAVELO_LOCAL_PROGRAM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';

import { until } from '../support/harness.mjs';
import { Program, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const { env, openerLog } = testHome('tavelo-e2e-screens-');
let stopService;

before(async () => {
  stopService = await startLocalService(env, 'screens');
});
after(async () => {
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

test('areas load as chunks of their own under the page policy, and the opener admits the documents confirmation page', async (t) => {
  await service('POST', '/__local/reset');
  const app = new Program(env);
  await app.start();
  t.after(() => app.stop());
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
    readFileSync(openerLog, 'utf8').includes('open https://documents.fenro.cloud/api/tavelo-documents-connector/auth/device/verify'));
  const other = await app.invoke('plugin:opener|open_url', { url: 'https://documents.fenro.cloud/api/tavelo-documents-connector/documents' });
  assert.equal(other.ok, false);
  assert.match(other.error, /Permission denied/);
});
