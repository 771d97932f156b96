// End to end: tavelo-desktop-local under Xvfb in a D-Bus session with a real keyring, signing
// in through the local service with a stand-in browser, driven over the remote debugging port.
// Run by scripts/test-e2e.sh, which provides the display, the bus and TAVELO_LOCAL_PROGRAM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { request } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { freePort, privateHome, until } from '../support/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const serviceDir = join(root, 'tests', 'local-service');
const program = process.env.TAVELO_LOCAL_PROGRAM;
const artifacts = process.env.TAVELO_ARTIFACTS ?? join(root, 'artifacts');
const appUrl = 'tavelo-app://localhost/index.html';
const { port: servicePort } = JSON.parse(readFileSync(join(serviceDir, 'profile.json'), 'utf8'));
const caFile = join(serviceDir, 'tls', 'ca.pem');
const ca = readFileSync(caFile);

// A call to the local service under its own name, trusting only the local CA.
function service(method, path, body) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', servername: 'localhost', port: servicePort, method, path, ca,
        headers: { Host: `localhost:${servicePort}`, 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        res.on('data', (chunk) => { text += chunk; });
        res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
      });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// One home and keyring for the whole file, so a second start finds the stored session.
const { root: home, dirs } = privateHome('tavelo-e2e-');
const openerLog = join(home, 'opener.log');
const baseEnv = {
  ...process.env,
  ...dirs,
  PATH: `${join(here, 'bin')}:${process.env.PATH}`,
  TAVELO_E2E_CA: caFile,
  TAVELO_E2E_OPENER_LOG: openerLog,
  QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
};
if (process.getuid?.() === 0) baseEnv.QTWEBENGINE_DISABLE_SANDBOX = '1';
delete baseEnv.TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST;

let serviceProcess;
let serviceLog = '';

class Program {
  async start() {
    this.log = '';
    const port = await freePort();
    this.proc = spawn(program, [], {
      env: { ...baseEnv, QTWEBENGINE_REMOTE_DEBUGGING: String(port) },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.proc.stdout.on('data', (chunk) => { this.log += chunk; });
    this.proc.stderr.on('data', (chunk) => { this.log += chunk; });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.browser = await until('the debugging port', () =>
      puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }));
    this.page = await until('the page of window main', async () =>
      (await this.browser.pages()).find((page) => page.url() === appUrl));
    await until('the bridge', () => this.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
  }

  invoke(command, args = {}) {
    return this.page.evaluate(
      (name, value) => window.__TAVELO__.invoke(name, value).then(
        (result) => ({ ok: true, result }),
        (error) => ({ ok: false, error: String(error) })),
      command, args);
  }

  text(selector) {
    return this.page.$eval(selector, (element) => element.textContent.trim()).catch(() => null);
  }

  async stop() {
    if (this.browser) this.browser.disconnect();
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM');
    await this.exited;
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, `e2e-program-${this.proc.pid}.log`), this.log);
  }
}

const seen = async () =>
  (await service('GET', '/__local/log')).body.map((entry) => `${entry.method} ${entry.path} ${entry.status}`);

before(async () => {
  assert.ok(program && existsSync(program), `TAVELO_LOCAL_PROGRAM must name tavelo-desktop-local (${program})`);
  serviceProcess = spawn(process.execPath, [join(serviceDir, 'server.mjs')], { stdio: ['ignore', 'pipe', 'pipe'] });
  serviceProcess.stdout.on('data', (chunk) => { serviceLog += chunk; });
  serviceProcess.stderr.on('data', (chunk) => { serviceLog += chunk; });
  await until('the local service', async () => (await service('GET', '/__local/health')).status === 200, 10000);
  // The real keyring of the test's own session, unlocked with a throw-away password.
  await new Promise((resolve, reject) => {
    const daemon = execFile('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env: baseEnv },
      (error) => (error ? reject(error) : resolve()));
    daemon.stdin.end('tavelo-e2e');
  });
});

after(() => {
  if (serviceProcess) serviceProcess.kill('SIGTERM');
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'e2e-local-service.log'), serviceLog);
  if (existsSync(openerLog)) writeFileSync(join(artifacts, 'e2e-opener.log'), readFileSync(openerLog));
});

test('the local program signs in through the local service and resumes the stored session', async (t) => {
  await service('POST', '/__local/reset');
  const app = new Program();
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
  const again = new Program();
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
  const app = new Program();
  await app.start();
  t.after(() => app.stop());
  const { page } = app;

  await until('the login screen', async () => (await app.text('.desktop-login__primary')) === 'Im Browser anmelden');
  await page.click('.desktop-login__primary');
  await page.waitForSelector('.app-frame', { timeout: 30000 });
  await page.click('.dock-settings');
  await until('the user\'s name', async () => (await app.text('.account-profile__name'))?.includes('mara.lindqvist'));
  await page.screenshot({ path: join(artifacts, 'e2e-account.png') });

  const germanSignOut = await app.text('.account-sign-out');
  await page.select('select.language-select', 'en');
  await until('an English label', async () => (await app.text('.account-sign-out')) === 'Sign out');
  assert.notEqual(germanSignOut, 'Sign out');

  await page.click('.account-sign-out');
  await until('the login screen again', async () => (await app.text('.desktop-login__primary')) === 'Sign in with browser');

  const log = await seen();
  assert.ok(log.includes('POST /api/mobile/auth/desktop/token 200'), log.join(', '));
  assert.ok(log.includes('POST /api/mobile/auth/logout 200'), log.join(', '));
});
