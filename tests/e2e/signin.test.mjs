// End to end: tavelo-desktop-local under Xvfb in a D-Bus session with a real keyring, signing
// in through the local service with a stand-in browser, driven over the remote debugging port.
// Run by scripts/test-e2e.sh, which provides the display, the bus and TAVELO_LOCAL_PROGRAM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import {
  Program, artifacts, seen, service, signInFromLoginScreen, startLocalService, startServiceProcess, testHome,
} from './localProgram.mjs';

const { env: baseEnv, openerLog } = testHome('tavelo-e2e-');
let stopService;

before(async () => {
  stopService = await startLocalService(baseEnv, 'signin');
});

after(async () => {
  await stopService?.();
  mkdirSync(artifacts, { recursive: true });
  if (existsSync(openerLog)) writeFileSync(join(artifacts, 'e2e-opener.log'), readFileSync(openerLog));
});

test('the local program signs in through the local service and resumes the stored session', async (t) => {
  await service('POST', '/__local/reset');
  const app = new Program(baseEnv);
  await app.start();
  t.after(() => app.stop());

  assert.deepEqual((await app.invoke('auth_status')).result.authenticated, false, 'a fresh home starts signed out');
  const login = await app.invoke('auth_login');
  assert.ok(login.ok, `auth_login: ${login.error}`);
  assert.equal(login.result.authenticated, true);
  assert.equal(login.result.session.pseudo, 'mara.lindqvist');
  assert.equal(login.result.delegations[0].producerId, 'producer-local-1');

  // The page's own connections reach the service hosts too, and trust the local CA there.
  const pictureLoaded = await app.page.evaluate(() => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(true);
    image.onerror = () => resolve(false);
    image.src = 'https://cdn.tavelo.app/__local/pixel.png';
  }));
  assert.equal(pictureLoaded, true, 'a picture from a content-delivery host loads');

  // A second start has only the keyring's refresh token.
  await app.stop();
  await service('POST', '/__local/expire-access-tokens');
  const again = new Program(baseEnv);
  await again.start();
  t.after(() => again.stop());
  const resumed = await again.invoke('auth_status');
  assert.ok(resumed.ok, `auth_status: ${resumed.error}`);
  assert.equal(resumed.result.authenticated, true);
  const logout = await again.invoke('auth_logout');
  assert.ok(logout.ok, `auth_logout: ${logout.error}`);
  assert.equal((await again.invoke('auth_status')).result.authenticated, false);

  const log = await seen();
  for (const wanted of ['POST /api/mobile/auth/desktop/token 200', 'GET /api/mobile/producer-delegations 200',
    'POST /api/mobile/auth/refresh 200', 'POST /api/mobile/auth/logout 200']) {
    assert.ok(log.includes(wanted), `the service saw ${wanted}: ${log.join(', ')}`);
  }
});

test('from the login screen to the account and back', async (t) => {
  await service('POST', '/__local/reset');
  await service('DELETE', '/__local/log');
  const app = new Program(baseEnv);
  await app.start();
  t.after(() => app.stop());
  const { page } = app;

  await signInFromLoginScreen(app);
  await page.click('.dock-settings');
  await until('the user\'s name', async () => (await app.text('.account-profile__name'))?.includes('mara.lindqvist'));
  await page.screenshot({ path: join(artifacts, 'e2e-account.png') });

  const germanSignOut = await app.text('.account-sign-out');
  await page.select('select.language-select', 'en');
  await until('an English label', async () => (await app.text('.account-sign-out')) === 'Sign out');
  assert.notEqual(germanSignOut, 'Sign out');

  await page.click('.account-sign-out');
  await until('the login screen again', async () => (await app.text('.desktop-login__primary')) === 'Sign in with browser');
  // The choice is kept across restarts; the later tests of this home start in German again.
  await page.evaluate(() => localStorage.removeItem('tavelo.desktop.locale'));

  const log = await seen();
  assert.ok(log.includes('POST /api/mobile/auth/desktop/token 200'), log.join(', '));
  assert.ok(log.includes('POST /api/mobile/auth/logout 200'), log.join(', '));
});

test('a restarted service that lost the session brings the sign-in screen back; a message written meanwhile is sent once on retry', async (t) => {
  await service('POST', '/__local/reset');
  const app = new Program(baseEnv);
  await app.start();
  t.after(() => app.stop());
  const { page } = app;
  await signInFromLoginScreen(app);
  await page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });

  // The service goes away and comes back without the sessions it handed out.
  await stopService();
  stopService = null;
  const text = `Während des Neustarts ${Date.now()}`;
  await page.type('textarea[aria-label="Nachricht"]', text);
  await page.keyboard.press('Enter');
  await page.waitForSelector('.message-retry-row', { timeout: 30000 });
  stopService = await startServiceProcess('signin-restarted');

  // Its refusal ends the stored session: the page leaves its signed-in layout by itself.
  await until('the login screen', async () => (await app.text('.desktop-login__primary')) === 'Im Browser anmelden', 60000);
  assert.equal(await page.$('.app-frame'), null);

  await signInFromLoginScreen(app);
  const rows = () => page.$$eval('[data-message-id]', (found, wanted) => found.filter((row) => row.textContent.includes(wanted)).length, text);
  // Nothing is sent by itself: the message waits, failed, for the user.
  const retry = await page.waitForSelector('.message-retry-row button', { timeout: 30000 });
  assert.equal(await rows(), 1);
  let { body: state } = await service('GET', '/__local/state');
  assert.equal((state.messages?.['local-conversation-1'] ?? []).filter((m) => m.messageText === text).length, 0);

  await retry.click();
  await until('the retried message on the service', async () => {
    ({ body: state } = await service('GET', '/__local/state'));
    return state.messages['local-conversation-1'].some((m) => m.messageText === text);
  });
  await until('the message row without a retry', async () => (await page.$('.message-retry-row')) === null);
  // A poll later it is still there once, on the service and on the screen.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  ({ body: state } = await service('GET', '/__local/state'));
  assert.equal(state.messages['local-conversation-1'].filter((m) => m.messageText === text).length, 1);
  assert.equal(await rows(), 1);
  await page.screenshot({ path: join(artifacts, 'e2e-signin-restarted.png') });
});

test('a termination signal ends the program cleanly and keeps what the page stored just before it', async (t) => {
  // SIGTERM alone, and SIGTERM with SIGHUP at once, as a desktop session's scope gets them.
  for (const signals of [['SIGTERM'], ['SIGTERM', 'SIGHUP']]) {
    await t.test(signals.join(' then '), async () => {
      const app = new Program(baseEnv);
      await app.start();
      const written = `${signals.join('-')} ${Date.now()}`;
      await app.page.evaluate((value) => localStorage.setItem('tavelo.e2e.termination', value), written);
      await app.stop(signals);
      assert.deepEqual(await app.exited, { code: 0, signal: null }, 'the signals quit like the tray does');

      await app.start();
      try {
        assert.equal(await app.page.evaluate(() => localStorage.getItem('tavelo.e2e.termination')), written);
      } finally {
        await app.stop();
      }
    });
  }
});
