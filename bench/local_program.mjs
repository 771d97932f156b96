// What the benchmarks that drive the real program share: the local service as a child process
// (with its Prosody and Janus), calls to it, the program or a bare window under the remote
// debugger, the stand-in browser for signing in, and the CPU and memory of a process tree.
import { execFile, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { request } from 'node:https';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort, privateHome, until } from '../tests/support/harness.mjs';

export { cpuBetween, processTree } from './process_tree.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const root = join(here, '..');
const serviceDir = join(root, 'tests', 'local-service');
const require = createRequire(join(root, 'tests', 'e2e', 'package.json'));
export const puppeteer = require('puppeteer-core');
export const appUrl = 'tavelo-app://localhost/index.html';
export const servicePort = JSON.parse(readFileSync(join(serviceDir, 'profile.json'), 'utf8')).port;

// `tls`: the service's certificate folder, whose CA the program was built with.
export function localService(tls = join(serviceDir, 'tls')) {
  const caFile = join(tls, 'ca.pem');
  const ca = readFileSync(caFile);
  const call = (method, path, body) => new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', servername: 'localhost', port: servicePort, method, path, ca,
      headers: { Host: `localhost:${servicePort}`, 'Content-Type': 'application/json' } }, (res) => {
      let text = '';
      // Decoded across chunks, so a character split between two stays whole.
      res.setEncoding('utf8');
      res.on('data', (chunk) => { text += chunk; });
      res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
    });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
  async function start() {
    let log = '';
    const proc = spawn(process.execPath, [join(serviceDir, 'server.mjs'), '--tls', tls], { stdio: ['ignore', 'pipe', 'pipe'] });
    proc.stdout.on('data', (chunk) => { log += chunk; });
    proc.stderr.on('data', (chunk) => { log += chunk; });
    const exited = new Promise((resolve) => proc.on('exit', resolve));
    await until('the local service', async () => (await call('GET', '/__local/health')).status === 200, 30000)
      .catch((error) => { throw new Error(`${error.message}\n${log}`); });
    return async () => {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      await exited;
    };
  }
  return { call, start, caFile, certificate: join(tls, 'server.pem') };
}

// A private home and the environment of a window in it; `extra` adds or replaces variables.
export function windowEnvironment(caFile, prefix, extra = {}) {
  const home = privateHome(prefix);
  const env = {
    ...process.env,
    ...home.dirs,
    PATH: `${join(root, 'tests', 'e2e', 'bin')}:${process.env.PATH}`,
    TAVELO_E2E_CA: caFile,
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    ...extra,
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  for (const name of ['QT_QPA_PLATFORMTHEME', 'XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION']) delete env[name];
  return env;
}

// NAME=VALUE pairs as an object.
export const pairs = (list) => Object.fromEntries(list.map((pair) => pair.split(/=(.*)/s).slice(0, 2)));

export function run(file, args, env) {
  return new Promise((resolve, reject) => {
    execFile(file, args, { env }, (error, stdout) => (error ? reject(error) : resolve(stdout)));
  });
}

export async function unlockKeyring(env) {
  await new Promise((resolve, reject) => {
    const daemon = execFile('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env },
      (error) => (error ? reject(error) : resolve()));
    daemon.stdin.end('tavelo-bench');
  });
}

// TAVELO_BENCH_CPUS (a taskset list, e.g. 6,7) keeps the measured processes on cores of their
// own, while the service and the bench's driver run where the system puts them.
export const measuredCpus = process.env.TAVELO_BENCH_CPUS ?? '';
export const onMeasuredCpus = (file, args) =>
  (measuredCpus ? ['/usr/bin/taskset', ['-c', measuredCpus, file, ...args]] : [file, args]);

// Starts a window (the program or the bare one) and connects to its page, the one at `url`.
export async function launch(file, env, { args = [], url = appUrl } = {}) {
  const port = await freePort();
  let log = '';
  const proc = spawn(...onMeasuredCpus(file, args), { env: { ...env, QTWEBENGINE_REMOTE_DEBUGGING: String(port) }, stdio: ['ignore', 'pipe', 'pipe'] });
  proc.stdout.on('data', (chunk) => { log += chunk; });
  proc.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  try {
    const browser = await until('the debugging port', () =>
      puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null }), 60000);
    const page = await until('the page', async () => (await browser.pages()).find((p) => p.url() === url), 60000);
    return {
      proc, browser, page, log: () => log,
      async stop() {
        browser.disconnect();
        if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
        await exited;
      },
    };
  } catch (error) {
    proc.kill('SIGKILL');
    throw new Error(`${error.message}\n${log.slice(-3000)}`);
  }
}

// Signs in from the login screen through the stand-in browser, unless the session's keyring
// still holds a session of an earlier window; resolves once synchronised.
export async function signIn(app) {
  const shown = await until('the login screen or the signed-in frame', () => app.page.evaluate(() => {
    if (document.querySelector('.app-frame')) return 'frame';
    return document.querySelector('.desktop-login__primary')?.textContent.trim() === 'Im Browser anmelden' && 'login';
  }), 60000);
  if (shown === 'login') await app.page.click('.desktop-login__primary');
  await app.page.waitForSelector('.app-frame', { timeout: 60000 });
  await app.page.waitForSelector('[data-sync-tone="synced"]', { timeout: 60000 });
}

export async function selectWorkspace(app, workspaceId) {
  await app.page.waitForSelector(`select.context-switcher option[value="${workspaceId}"]`, { timeout: 30000 });
  await app.page.select('select.context-switcher', workspaceId);
  await app.page.waitForSelector(`.workspace-root[data-workspace-id="${workspaceId}"]`, { timeout: 30000 });
}
