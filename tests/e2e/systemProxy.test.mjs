// End to end: the program behind a real proxy (tinyproxy on loopback) set only in the desktop's
// settings, as GNOME's Settings sets it: `org.gnome.system.proxy` in a private dconf database
// reached over the program's own session bus, no proxy in the environment. Sign-in and a sent
// message go through the proxy, and so does what the page fetches itself (the realtime
// connection, pictures); one that asks for a password gets the one the settings give, from the
// native side and from the web engine alike.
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

// A tinyproxy of the test's own on 127.0.0.1, with a password when `auth` is given; it
// resolves names through the test's hosts file.
async function startProxy(dir, auth) {
  const port = await freePort();
  const logFile = join(dir, 'tinyproxy.log');
  const lines = [`Port ${port}`, 'Listen 127.0.0.1', 'Allow 127.0.0.1', 'Timeout 60', 'MaxClients 50',
    `LogFile "${logFile}"`, 'LogLevel Connect'];
  if (auth) lines.push(`BasicAuth ${auth.user} ${auth.password}`);
  writeFileSync(join(dir, 'tinyproxy.conf'), `${lines.join('\n')}\n`);
  writeFileSync(logFile, '');
  // unshare and the shell exec what follows, so the pid is tinyproxy's.
  const proc = spawn('unshare', ['--mount', '--propagation', 'private', 'sh', '-c',
    'mount --bind "$0" /etc/hosts && exec tinyproxy -d -c "$1"', hostsFile, join(dir, 'tinyproxy.conf')], { stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  await until('the proxy', async () => {
    if (proc.exitCode !== null) throw new Error(`tinyproxy ended (${proc.exitCode})`);
    return (await run('ss', ['-tlnH', `sport = :${port}`])).stdout.includes(`:${port}`);
  }, 10000);
  return {
    port,
    // The tunnels asked of it: the native side's lead to the local service's port, the web
    // engine's to a service host's name.
    tunnels: (to = `127.0.0.1:${servicePort}`) => readFileSync(logFile, 'utf8').split('\n').filter((line) => line.includes(`CONNECT ${to} `)).length,
    async stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
      await exited;
    },
  };
}

// GNOME's manual proxy for every scheme, written as Settings writes it.
async function setGnomeProxy(env, port, auth) {
  const set = (schema, key, value) => run('gsettings', ['set', schema, key, value], { env });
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

for (const [kind, auth] of [['an open proxy', null], ['a proxy that asks for a password', { user: 'tavelo', password: 'Geheim42' }]]) {
  test(`sign-in, a sent message and the page's own fetches go through ${kind} set only in GNOME's settings`, async (t) => {
    if (!asRoot) return t.skip('the proxy\'s own view of the service hosts needs root (mount namespace, nftables)');
    const { home, env } = testHome('tavelo-e2e-system-proxy-');
    for (const name of ['http_proxy', 'https_proxy', 'all_proxy', 'no_proxy', 'HTTP_PROXY', 'HTTPS_PROXY', 'ALL_PROXY', 'NO_PROXY']) delete env[name];
    // A GNOME session's own variables; the bus is the program's, so dconf writes into its home.
    const session = await separateSession({ ...env, XDG_CURRENT_DESKTOP: 'GNOME', DESKTOP_SESSION: 'gnome', TAVELO_LOCAL_SYSTEM_PROXY: '1' });
    const app = new Program(session.env);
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
      await app.page.type('textarea[aria-label="Nachricht"]', text);
      await app.page.keyboard.press('Enter');
      await until('the sent message on the service', async () => {
        const { body: current } = await service('GET', '/__local/state');
        return current.messages['local-conversation-1'].some((m) => m.isOutgoing && m.messageText === text);
      }, 20000);
      assert.ok((await seen()).includes('POST /api/mobile/messenger/conversations/local-conversation-1/messages 200'));
      assert.ok(proxy.tunnels() >= signedIn, 'the send went through the proxy as well');
    } finally {
      if (app.proc) await app.stop().catch(() => {});
      await proxy?.stop();
      await session.stop();
    }
  });
}
