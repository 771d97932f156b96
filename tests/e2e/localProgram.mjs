// What the end-to-end tests share: the local service as a child process (with its realtime
// service), calls to it under its own name, and tavelo-desktop-local driven over the remote
// debugging port. Run under scripts/test-e2e.sh, which provides the display, the bus and
// TAVELO_LOCAL_PROGRAM.
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { request } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { freePort, privateHome, until } from '../support/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const serviceDir = join(root, 'tests', 'local-service');
const program = process.env.TAVELO_LOCAL_PROGRAM;
export const artifacts = process.env.TAVELO_ARTIFACTS ?? join(root, 'artifacts');
const appUrl = 'tavelo-app://localhost/index.html';
const { port: servicePort } = JSON.parse(readFileSync(join(serviceDir, 'profile.json'), 'utf8'));
const caFile = join(serviceDir, 'tls', 'ca.pem');
// Where the development program sends the desktop's browser for an address on a service host.
export const BROWSER_FORWARD = `https://localhost:${servicePort}/__local/hosts`;
const ca = readFileSync(caFile);

// A call to the local service under its own name, trusting only the local CA.
export function service(method, path, body) {
  return new Promise((resolve, reject) => {
    const req = request(
      { host: '127.0.0.1', servername: 'localhost', port: servicePort, method, path, ca,
        headers: { Host: `localhost:${servicePort}`, 'Content-Type': 'application/json' } },
      (res) => {
        let text = '';
        // Decoded across chunks, so a character split between two stays whole.
        res.setEncoding('utf8');
        res.on('data', (chunk) => { text += chunk; });
        res.on('end', () => resolve({ status: res.statusCode, body: text ? JSON.parse(text) : null }));
      });
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// The interposer that aborts the program when it changes its environment once a second
// thread runs (tests/support/environment_guard.c), built once per test file.
let environmentGuard;
function builtEnvironmentGuard() {
  if (!environmentGuard) {
    environmentGuard = join(mkdtempSync(join(tmpdir(), 'tavelo-env-guard-')), 'environment_guard.so');
    execFileSync('cc', ['-shared', '-fPIC', '-O2', '-Wall', '-Werror', '-o', environmentGuard,
      join(root, 'tests', 'support', 'environment_guard.c'), '-ldl']);
  }
  return environmentGuard;
}

// One home and keyring per test file, so a second start finds the stored session. Every start
// runs under the environment guard.
export function testHome(prefix, extraChromiumFlags = []) {
  const { root: home, dirs } = privateHome(prefix);
  const openerLog = join(home, 'opener.log');
  const env = {
    ...process.env,
    ...dirs,
    PATH: `${join(here, 'bin')}:${process.env.PATH}`,
    TAVELO_E2E_CA: caFile,
    TAVELO_E2E_OPENER_LOG: openerLog,
    QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...extraChromiumFlags].join(' '),
    LD_PRELOAD: builtEnvironmentGuard(),
    TAVELO_ENVIRONMENT_GUARD_PROGRAM: program,
  };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
  delete env.TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST;
  // No desktop's platform theme: Qt shows its own file dialog, which the tests answer.
  for (const name of ['QT_QPA_PLATFORMTHEME', 'XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION', 'KDE_FULL_SESSION', 'GNOME_DESKTOP_SESSION_ID']) delete env[name];
  return { home, env, openerLog };
}

// The stacks of a program that died of a signal, where the machine wrote its core file beside
// the tests (a core pattern of "core" or "core.%p") and gdb is there; else nothing.
// A core file older than the program's start is another program's.
function crashReport(pid, signal, startedAt) {
  if (!signal || signal === 'SIGKILL' || signal === 'SIGTERM') return '';
  const core = [`core.${pid}`, 'core'].map((name) => join(process.cwd(), name))
    .find((path) => existsSync(path) && statSync(path).mtimeMs >= startedAt);
  if (!core) return '';
  try {
    const stacks = execFileSync('gdb', ['-batch', '-nx', '-ex', 'thread apply all bt 12', program, core],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 60000, maxBuffer: 16 << 20 });
    return `\nits threads at the crash (${core}):\n${stacks}`;
  } catch (error) {
    return `\nits core file ${core} could not be read: ${error.message}`;
  }
}

export class Program {
  // `launcher`: a script that ends by running the program, as scripts/run-second-window.sh
  // does, started in its place; the program it started then gets the signals.
  constructor(env, args = [], { launcher } = {}) {
    this.env = env;
    this.args = args;
    this.launcher = launcher;
  }

  async start() {
    this.log = '';
    const startedAt = Date.now();
    const port = await freePort();
    // Core files on, so that a crash can be read back (see crashReport).
    this.proc = spawn('/bin/sh', ['-c', 'ulimit -c unlimited 2>/dev/null; exec "$0" "$@"', this.launcher ?? program, ...this.args], {
      env: { ...this.env, QTWEBENGINE_REMOTE_DEBUGGING: String(port) },
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    this.proc.stdout.on('data', (chunk) => { this.log += chunk; });
    this.proc.stderr.on('data', (chunk) => { this.log += chunk; });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    // A program that ends or hangs at its start says so with what it printed.
    const ended = this.exited.then(({ code, signal }) => {
      throw new Error(`the program ended at its start (${code ?? signal})${crashReport(this.proc.pid, signal, startedAt)}`);
    });
    ended.catch(() => {});
    this.browser = await Promise.race([
      until('the debugging port', () =>
        puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null })),
      ended,
    ]).catch((error) => {
      throw new Error(`${error.message}\nthe program printed:\n${this.log}`);
    });
    this.page = await until('the page of window main', async () =>
      (await this.browser.pages()).find((page) => page.url() === appUrl));
    await until('the bridge', () => this.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
    this.pid = this.launcher ? descendant(this.proc.pid, (pid) => sameFile(`/proc/${pid}/exe`, program)) : this.proc.pid;
    assert.ok(this.pid, `the program ${this.launcher} started`);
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

  // Ends the program with these signals, sent back to back.
  async stop(signals = ['SIGTERM']) {
    if (this.browser) this.browser.disconnect();
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      for (const signal of signals) {
        if (this.launcher && this.pid) {
          // Its launcher ends with it; it may have ended already.
          try { process.kill(this.pid, signal); } catch { /* gone */ }
        } else {
          this.proc.kill(signal);
        }
      }
    }
    await this.exited;
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, `e2e-program-${this.proc.pid}.log`), this.log);
  }
}

export const seen = async () =>
  (await service('GET', '/__local/log')).body.map((entry) => `${entry.method} ${entry.path} ${entry.status}`);

// Starts the local service process alone; returns the function that stops it and keeps its
// log under the given name; `args` go to server.mjs. A service started again has none of the
// sessions it handed out.
export async function startServiceProcess(name, args = []) {
  let log = '';
  const proc = spawn(process.execPath, [join(serviceDir, 'server.mjs'), ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  proc.stdout.on('data', (chunk) => { log += chunk; });
  proc.stderr.on('data', (chunk) => { log += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  await until('the local service', async () => (await service('GET', '/__local/health')).status === 200, 15000);
  const stop = async () => {
    if (proc.exitCode === null) proc.kill('SIGTERM');
    await exited;
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, `e2e-${name}-service.log`), log);
  };
  // The service's own pid, whose children are its Prosody and Janus.
  stop.pid = proc.pid;
  return stop;
}

// Starts the local service and unlocks the test session's keyring; returns the function that
// stops the service and keeps its log under the given name; `args` go to server.mjs.
export async function startLocalService(env, name, args = []) {
  assert.ok(program && existsSync(program), `TAVELO_LOCAL_PROGRAM must name tavelo-desktop-local (${program})`);
  const stop = await startServiceProcess(name, args);
  // The real keyring of the test's own session, unlocked with a throw-away password.
  await new Promise((resolve, reject) => {
    const daemon = execFile('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env },
      (error) => (error ? reject(error) : resolve()));
    daemon.stdin.end('tavelo-e2e');
  });
  return stop;
}

// A D-Bus session and an unlocked keyring of its own for a second program beside the first, so
// each keeps its own session in its own keychain; returns the program's environment and the
// function that ends the bus (and with it the keyring daemon).
export async function separateSession(env) {
  // A stage whose bus activates nothing gives the second one the same configuration.
  const config = env.TAVELO_E2E_BUS_CONFIG ? `--config-file=${env.TAVELO_E2E_BUS_CONFIG}` : '--session';
  const bus = spawn('dbus-daemon', [config, '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await new Promise((resolve, reject) => {
    let text = '';
    bus.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    bus.on('exit', (code) => reject(new Error(`dbus-daemon ended (${code})`)));
  });
  const own = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
  await new Promise((resolve, reject) => {
    const daemon = execFile('gnome-keyring-daemon', ['--unlock', '--components=secrets'], { env: own },
      (error) => (error ? reject(error) : resolve()));
    daemon.stdin.end('tavelo-e2e');
  });
  const exited = new Promise((resolve) => bus.on('exit', resolve));
  return {
    env: own,
    async stop() {
      if (bus.exitCode === null && bus.signalCode === null) bus.kill('SIGTERM');
      await exited;
    },
  };
}

// Signs in from the login screen with the stand-in browser and waits for the app frame.
export async function signInFromLoginScreen(app) {
  await until('the login screen', async () => (await app.text('.desktop-login__primary')) === 'Im Browser anmelden');
  await app.page.click('.desktop-login__primary');
  await app.page.waitForSelector('.app-frame', { timeout: 30000 });
}

// Picks the workspace in the context switcher and waits for its shell.
export async function selectWorkspace(app, workspaceId) {
  await app.page.waitForSelector(`select.context-switcher option[value="${workspaceId}"]`, { timeout: 30000 });
  await app.page.select('select.context-switcher', workspaceId);
  await app.page.waitForSelector(`.workspace-root[data-workspace-id="${workspaceId}"]`, { timeout: 30000 });
}

// The program signed in against a freshly reset local service, `ready` done; `app` is the
// program running now and `restart` ends it with the signals (answering how it ended) and starts
// it again, which the stored session signs in; `stop` ends both. `serviceArgs` go to server.mjs.
// A start that fails part-way stops what it had started.
async function startSignedIn(env, name, ready, serviceArgs = []) {
  const stopService = await startLocalService(env, name, serviceArgs);
  const session = {
    app: new Program(env),
    stopService,
    async restart(signals) {
      const ended = session.app;
      await ended.stop(signals);
      session.app = new Program(env);
      await session.app.start();
      return ended.exited;
    },
    async stop() {
      try {
        if (session.app.proc) await session.app.stop();
      } finally {
        await stopService();
      }
    },
  };
  try {
    await service('POST', '/__local/reset');
    await session.app.start();
    await signInFromLoginScreen(session.app);
    await ready(session.app);
  } catch (error) {
    await session.stop().catch(() => {});
    throw error;
  }
  return session;
}

// Signed in and showing the sample conversation.
export const startInConversation = (env, name, { serviceArgs } = {}) =>
  startSignedIn(env, name, (app) => app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 }), serviceArgs);

// Signed in with the workspace selected.
export const startInWorkspace = (env, name, workspaceId) =>
  startSignedIn(env, name, (app) => selectWorkspace(app, workspaceId));

// The first descendant of a process (child, grandchild, ...) that `matches` takes, or null.
function descendant(pid, matches) {
  const children = (of) => {
    try {
      return readFileSync(`/proc/${of}/task/${of}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    } catch {
      return [];
    }
  };
  const queue = children(pid);
  while (queue.length > 0) {
    const next = queue.shift();
    if (matches(next)) return next;
    queue.push(...children(next));
  }
  return null;
}

function sameFile(a, b) {
  try {
    return realpathSync(a) === realpathSync(b);
  } catch {
    return false;
  }
}

// The pid of the local service's Janus (a child, or a later descendant, of the service's
// process), to stall or stop the media server under a running call.
export const janusPid = (stopService) =>
  descendant(stopService.pid, (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim() === 'janus');

// Makes the page keep each peer connection it opens from now on, for reading what it receives.
export const keepPeerConnections = (page) => page.evaluate(() => {
  if (window.__peerConnections) return;
  window.__peerConnections = [];
  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args) {
      super(...args);
      window.__peerConnections.push(this);
    }
  };
});

// The audio energy received so far on each inbound audio stream of the kept peer connections.
export const receivedAudio = (page) => page.evaluate(async () => {
  const energies = {};
  for (const [index, pc] of window.__peerConnections.entries()) {
    if (pc.connectionState === 'closed') continue;
    (await pc.getStats()).forEach((report) => {
      if (report.type === 'inbound-rtp' && report.kind === 'audio') energies[`${index}/${report.id}`] = report.totalAudioEnergy ?? 0;
    });
  }
  return energies;
});

// How much audio energy arrived on the streams present at both readings, over `ms`.
export async function audioArriving(page, ms = 3000) {
  const before = await receivedAudio(page);
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = await receivedAudio(page);
  return Object.keys(after).filter((key) => key in before).reduce((sum, key) => sum + (after[key] - before[key]), 0);
}

// What the page keeps durably (its IndexedDB records, key → value), read without creating the
// database when the page has none yet.
export const durableRecords = (page) => page.evaluate(async () => {
  const name = 'tavelo.desktop.records.v1';
  if (!(await indexedDB.databases()).some((database) => database.name === name)) return {};
  const db = await new Promise((resolve, reject) => {
    const opening = indexedDB.open(name);
    opening.onsuccess = () => resolve(opening.result);
    opening.onerror = () => reject(opening.error);
  });
  try {
    if (!db.objectStoreNames.contains('records')) return {};
    return await new Promise((resolve, reject) => {
      const store = db.transaction('records', 'readonly').objectStore('records');
      const keys = store.getAllKeys();
      const values = store.getAll();
      values.onsuccess = () => resolve(Object.fromEntries(keys.result.map((key, i) => [key, values.result[i]])));
      values.onerror = () => reject(values.error);
    });
  } finally {
    db.close();
  }
});
