// End to end: the program behind a real proxy (tinyproxy or microsocks on loopback) set only in
// the desktop's settings, as GNOME's Settings sets it: `org.gnome.system.proxy` in a private
// dconf database reached over the program's own session bus, no proxy in the environment.
// Sign-in and a sent message go through the proxy, and so does what the page fetches itself
// (the realtime connection, pictures); one that asks for a password gets the one the settings
// give, from the native side and from the web engine alike. In automatic mode at a PAC server
// that never answers, the window appears and says so in words, and the quit is not held up.
// TAVELO_LOCAL_SYSTEM_PROXY lets the local program follow the system's settings as the product
// does: the native side's tunnels lead to the local service under the real host names' TLS
// checks, and its web engine resolves no service host, so the proxy is its only way there.
// The proxy alone finds the service under the real names: it runs in a mount namespace of its
// own whose /etc/hosts names them at an address of the test's, which a nat rule of the test's
// sends on to the local service's port. Needs root (mount namespace, nftables). Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { freePort, until } from '../support/harness.mjs';
import { Program, seen, separateSession, service, signInFromLoginScreen, startServiceProcess, testHome } from './localProgram.mjs';

const { port: servicePort, hosts } = JSON.parse(readFileSync(new URL('../local-service/profile.json', import.meta.url), 'utf8'));
const run = promisify(execFile);
const asRoot = process.getuid?.() === 0;
// The page's realtime host (web/src/shared/settings.ts), one of the service's wildcard names.
const REALTIME_HOST = 'realtime.fenro.cloud';
// Where the proxy finds the service hosts; the nat rule sends it on to the service.
const SERVICE_ADDRESS = '127.0.0.44';
let stopService;
let stopRouting;
let hostsDir;
let hostsFile;

// The service hosts at SERVICE_ADDRESS in a hosts file for the proxy, and port 443 there led
// to the local service by a table of the test's own; returns the file and the function that
// lifts the table.
function routeServiceHosts(dir) {
  const names = [...hosts.filter((host) => !host.startsWith('*.') && host !== 'localhost'), REALTIME_HOST];
  const hostsFile = join(dir, 'hosts');
  writeFileSync(hostsFile, `127.0.0.1 localhost\n${names.map((name) => `${SERVICE_ADDRESS} ${name}`).join('\n')}\n`);
  const table = `tavelo_e2e_proxy_${process.pid}`;
  const script = [
    `add table ip ${table}`,
    `add chain ip ${table} output { type nat hook output priority -100 ; }`,
    `add rule ip ${table} output ip daddr ${SERVICE_ADDRESS} tcp dport 443 dnat to 127.0.0.1:${servicePort}`,
  ].join('\n');
  execFileSync('nft', ['-f', '-'], { input: `${script}\n` });
  return { hostsFile, lift: () => execFileSync('nft', ['delete', 'table', 'ip', table]) };
}

before(async () => {
  if (!asRoot) return;
  stopService = await startServiceProcess('system-proxy');
  hostsDir = mkdtempSync(join(tmpdir(), 'tavelo-e2e-proxy-hosts-'));
  const routing = routeServiceHosts(hostsDir);
  hostsFile = routing.hostsFile;
  stopRouting = routing.lift;
});

after(async () => {
  stopRouting?.();
  await stopService?.();
  if (hostsDir) rmSync(hostsDir, { recursive: true, force: true });
});

// A proxy of the test's own on 127.0.0.1 (`command` runs it on `port`, writing `logFile`), in a
// mount namespace where it resolves names through the test's hosts file. `tunnels(to)` counts
// the connections it made to `to` (`host:port`) by the log lines `logged(line, to)` takes: the
// native side's lead to the local service's port, the web engine's to a service host's name.
async function startProxyProcess(command, port, logFile, logged) {
  writeFileSync(logFile, '');
  // unshare and the shell exec what follows, so the pid is the proxy's.
  const proc = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
    `mount --bind "$0" /etc/hosts && exec ${command}`, hostsFile], { stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  await until('the proxy', async () => {
    if (proc.exitCode !== null) throw new Error(`the proxy ended (${proc.exitCode})`);
    return (await run('ss', ['-tlnH', `sport = :${port}`])).stdout.includes(`:${port}`);
  }, 10000);
  return {
    port,
    tunnels: (to = `127.0.0.1:${servicePort}`) => readFileSync(logFile, 'utf8').split('\n').filter((line) => logged(line, to)).length,
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      await exited;
    },
  };
}

// tinyproxy, with a password when `auth` is given.
async function startProxy(dir, auth) {
  const port = await freePort();
  const logFile = join(dir, 'tinyproxy.log');
  const lines = [`Port ${port}`, 'Listen 127.0.0.1', 'Allow 127.0.0.1', 'Timeout 60', 'MaxClients 50',
    `LogFile "${logFile}"`, 'LogLevel Connect'];
  if (auth) lines.push(`BasicAuth ${auth.user} ${auth.password}`);
  writeFileSync(join(dir, 'tinyproxy.conf'), `${lines.join('\n')}\n`);
  return startProxyProcess(`tinyproxy -d -c "${join(dir, 'tinyproxy.conf')}"`, port, logFile,
    (line, to) => line.includes(`CONNECT ${to} `));
}

// Debian's microsocks, a SOCKS 5 server; it logs "client[N] ADDRESS: connected to HOST:PORT".
async function startSocksProxy(dir) {
  const port = await freePort();
  const logFile = join(dir, 'microsocks.log');
  return startProxyProcess(`microsocks -i 127.0.0.1 -p ${port} >"${logFile}" 2>&1`, port, logFile,
    (line, to) => line.endsWith(`connected to ${to}`));
}

// A PAC server that takes the connection and never answers; counts the connections taken.
async function startSilentServer() {
  let taken = 0;
  const sockets = new Set();
  const server = createServer((socket) => {
    taken += 1;
    sockets.add(socket);
    socket.on('error', () => {});
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/proxy.pac`,
    taken: () => taken,
    async stop() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

const gsettings = (env, schema, key, value) => run('gsettings', ['set', schema, key, value], { env });

// GNOME's manual proxy for every scheme, written as Settings writes it.
async function setGnomeProxy(env, port, auth) {
  const set = (schema, key, value) => gsettings(env, schema, key, value);
  await set('org.gnome.system.proxy', 'mode', 'manual');
  for (const scheme of ['http', 'https']) {
    await set(`org.gnome.system.proxy.${scheme}`, 'host', '127.0.0.1');
    await set(`org.gnome.system.proxy.${scheme}`, 'port', String(port));
  }
  await set('org.gnome.system.proxy', 'ignore-hosts', "['localhost', '::1']");
  if (auth) {
    await set('org.gnome.system.proxy.http', 'use-authentication', 'true');
    await set('org.gnome.system.proxy.http', 'authentication-user', auth.user);
    await set('org.gnome.system.proxy.http', 'authentication-password', auth.password);
  }
}

// GNOME's SOCKS host alone.
async function setGnomeSocks(env, port) {
  await gsettings(env, 'org.gnome.system.proxy.socks', 'host', '127.0.0.1');
  await gsettings(env, 'org.gnome.system.proxy.socks', 'port', String(port));
  await gsettings(env, 'org.gnome.system.proxy', 'ignore-hosts', "['localhost', '::1']");
  await gsettings(env, 'org.gnome.system.proxy', 'mode', 'manual');
}

const storedText = async (text) =>
  (await service('GET', '/__local/state')).body.messages['local-conversation-1'].filter((m) => m.isOutgoing && m.messageText === text).length;

// Types a message and sends it with Enter.
async function send(app, text) {
  await app.page.type('textarea[aria-label="Nachricht"]', text);
  await app.page.keyboard.press('Enter');
}

// The text of the failed row of the message, once it shows as failed.
const failedRow = (app, text) => until('the message shown as failed', () => app.page.evaluate((wanted) => {
  const row = [...document.querySelectorAll('[data-message-id]')].find((r) => r.textContent.includes(wanted));
  return row?.querySelector('.message-retry-row')?.textContent ?? null;
}, text), 30000);

// A personal event pushed to the page's realtime connection: msg-1 is gone. Answered 200 only
// when a session of the page took it.
const pushDeletedMessage = () => service('POST', '/__local/realtime/push', {
  body: {
    contract: 'tavelo-personal-realtime/v1', eventId: `proxy-${Date.now()}`, type: 'personal.message.deleted',
    conversationId: 'local-conversation-1', messageId: 'msg-1', occurredAtUtc: new Date().toISOString(),
  },
});

// The page's own fetches: the locked picture's preview from the CDN host, and the realtime
// connection, whose event makes the open conversation read everything again (the polls of the
// first minute drop no message the service no longer has).
async function pageFetchesThrough(app, proxy) {
  await until('the picture from the CDN host', () => app.page.$eval('[data-message-id="msg-4"] img',
    (picture) => picture.complete && picture.naturalWidth > 0), 20000);
  const { body: state } = await service('GET', '/__local/state');
  const messages = state.messages['local-conversation-1'].filter((m) => m.messageId !== 'msg-1');
  await service('POST', '/__local/state', { messages: { ...state.messages, 'local-conversation-1': messages } });
  await until('the page\'s realtime session to take an event', async () => (await pushDeletedMessage()).status === 200, 30000, 500);
  await until('the deleted message to vanish', async () => (await app.page.$$('[data-message-id="msg-1"]')).length === 0, 5000);
  assert.ok(proxy.tunnels('cdn.tavelo.app:443') > 0, 'the picture came through the proxy');
  assert.ok(proxy.tunnels(`${REALTIME_HOST}:443`) > 0, 'the realtime connection went through the proxy');
}

// GNOME's automatic proxy at a PAC server that never answers, for the program started again
// with its stored session, so that it knows no answer from before: the window appears and says
// in words that the session could not be checked, rather than hanging; once the settings are
// manual again the check and a send go through the proxy; and SIGTERM ends the program with a
// lookup stuck.
async function pacThatNeverAnswers(app, env, proxy) {
  const pac = await startSilentServer();
  try {
    await app.stop();
    await gsettings(env, 'org.gnome.system.proxy', 'autoconfig-url', pac.url);
    await gsettings(env, 'org.gnome.system.proxy', 'mode', 'auto');
    await app.start();
    await until('the stored session\'s check failed in words', async () =>
      (await app.text('.desktop-login'))?.includes('Die Proxy-Einstellungen des Systems ließen sich nicht lesen.'), 30000);
    assert.ok(pac.taken() > 0, 'the PAC file was asked for');

    const tunnels = proxy.tunnels();
    await gsettings(env, 'org.gnome.system.proxy', 'mode', 'manual');
    await until('the stored session, checked again', async () => {
      await app.page.evaluate(() => [...document.querySelectorAll('button')]
        .find((button) => button.textContent.trim() === 'Gespeicherte Sitzung erneut prüfen')?.click());
      return (await app.page.$('.app-frame')) !== null;
    }, 30000, 500);
    const text = `Nach der Proxy-Konfiguration ${Date.now()}`;
    await send(app, text);
    await until('the sent message on the service', async () => (await storedText(text)) === 1, 20000);
    assert.ok(proxy.tunnels() > tunnels, 'the check and the send went through the proxy');

    const asked = pac.taken();
    await gsettings(env, 'org.gnome.system.proxy', 'mode', 'auto');
    await until('a lookup stuck at the PAC server again', () => pac.taken() > asked, 30000);
    await app.stop();
    assert.deepEqual(await app.exited, { code: 0, signal: null });
  } finally {
    await pac.stop();
  }
}

// A session of GNOME's own variables for the program, with no proxy in the environment; the bus
// is the program's, so dconf writes into its home.
async function gnomeSession(prefix, desktopSession = 'gnome') {
  const { home, env } = testHome(prefix);
  for (const name of ['http_proxy', 'https_proxy', 'all_proxy', 'no_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'NO_PROXY']) delete env[name];
  const session = await separateSession({ ...env, XDG_CURRENT_DESKTOP: 'GNOME', DESKTOP_SESSION: desktopSession, TAVELO_LOCAL_SYSTEM_PROXY: '1' });
  return { home, session, app: new Program(session.env) };
}

// GNOME on Xorg names GNOME only in XDG_CURRENT_DESKTOP, the session called "gnome" in
// DESKTOP_SESSION as well.
for (const [kind, auth, desktopSession] of [
  ['an open proxy', null, 'gnome-xorg'],
  ['a proxy that asks for a password', { user: 'tavelo', password: 'Geheim42' }, 'gnome'],
]) {
  const pacToo = auth ? '' : '; then a PAC server that never answers holds up neither the window nor the quit';
  test(`sign-in, a sent message and the page's own fetches go through ${kind} set only in GNOME's settings (${desktopSession})${pacToo}`, async (t) => {
    if (!asRoot) return t.skip('the proxy\'s own view of the service hosts needs root (mount namespace, nftables)');
    const { home, session, app } = await gnomeSession('tavelo-e2e-system-proxy-', desktopSession);
    let proxy;
    try {
      proxy = await startProxy(home, auth);
      await setGnomeProxy(session.env, proxy.port, auth);
      await service('POST', '/__local/reset');
      await app.start();
      await signInFromLoginScreen(app);
      await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
      const signedIn = proxy.tunnels();
      assert.ok(signedIn > 0, 'the sign-in went through the proxy');

      // With a password too: the web engine signs in for the page's own tunnels.
      await pageFetchesThrough(app, proxy);

      const text = `Über den Proxy ${Date.now()}`;
      await send(app, text);
      await until('the sent message on the service', async () => (await storedText(text)) === 1, 20000);
      assert.ok((await seen()).includes('POST /api/mobile/messenger/conversations/local-conversation-1/messages 200'));
      assert.ok(proxy.tunnels() >= signedIn, 'the send went through the proxy as well');
      if (!auth) await pacThatNeverAnswers(app, session.env, proxy);
    } finally {
      if (app.proc) await app.stop().catch(() => {});
      await proxy?.stop();
      await session.stop();
    }
  });
}

test('sign-in, a sent message and the realtime connection go through GNOME\'s SOCKS host, and nothing goes direct once it is down', async (t) => {
  if (!asRoot) return t.skip('the proxy\'s own view of the service hosts needs root (mount namespace, nftables)');
  const { home, session, app } = await gnomeSession('tavelo-e2e-socks-proxy-');
  let socks;
  try {
    socks = await startSocksProxy(home);
    await setGnomeSocks(session.env, socks.port);
    await service('POST', '/__local/reset');
    await app.start();
    await signInFromLoginScreen(app);
    await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
    assert.ok(socks.tunnels() > 0, 'the sign-in went through the SOCKS proxy');
    await pageFetchesThrough(app, socks);
    const text = `Über SOCKS ${Date.now()}`;
    await send(app, text);
    await until('the sent message on the service', async () => (await storedText(text)) === 1, 20000);

    // Down: the send fails, and nothing reaches the service around the proxy.
    await socks.stop();
    const logged = (await seen()).length;
    const around = `Ohne SOCKS ${Date.now()}`;
    await send(app, around);
    assert.match(await failedRow(app, around), /Die Nachricht bleibt zum Wiederholen gespeichert/);
    assert.equal(await storedText(around), 0);
    assert.deepEqual((await seen()).slice(logged).filter((entry) => entry.startsWith('POST /api/mobile/messenger/')), []);
  } finally {
    if (app.proc) await app.stop().catch(() => {});
    await socks?.stop();
    await session.stop();
  }
});
