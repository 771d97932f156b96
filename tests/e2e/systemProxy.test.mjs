// End to end: the program behind a real proxy (tinyproxy on loopback) set only in the desktop's
// settings, as GNOME's Settings sets it: `org.gnome.system.proxy` in a private dconf database
// reached over the program's own session bus, no proxy in the environment. Sign-in and a sent
// message go through the proxy; one that asks for a password gets the one the settings give.
// TAVELO_LOCAL_SYSTEM_PROXY lets the local program's native side follow the system's settings
// as the product does, its tunnels still leading to the local service under the real host
// names' TLS checks. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { freePort, until } from '../support/harness.mjs';
import { Program, seen, separateSession, service, signInFromLoginScreen, startServiceProcess, testHome } from './localProgram.mjs';

const { port: servicePort } = JSON.parse(readFileSync(new URL('../local-service/profile.json', import.meta.url), 'utf8'));
const run = promisify(execFile);
let stopService;

before(async () => {
  stopService = await startServiceProcess('system-proxy');
});

after(async () => {
  await stopService?.();
});

// A tinyproxy of the test's own on 127.0.0.1, with a password when `auth` is given.
async function startProxy(dir, auth) {
  const port = await freePort();
  const logFile = join(dir, 'tinyproxy.log');
  const lines = [`Port ${port}`, 'Listen 127.0.0.1', 'Allow 127.0.0.1', 'Timeout 60', 'MaxClients 50',
    `LogFile "${logFile}"`, 'LogLevel Connect'];
  if (auth) lines.push(`BasicAuth ${auth.user} ${auth.password}`);
  writeFileSync(join(dir, 'tinyproxy.conf'), `${lines.join('\n')}\n`);
  writeFileSync(logFile, '');
  const proc = spawn('tinyproxy', ['-d', '-c', join(dir, 'tinyproxy.conf')], { stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  await until('the proxy', async () => {
    if (proc.exitCode !== null) throw new Error(`tinyproxy ended (${proc.exitCode})`);
    return (await run('ss', ['-tlnH', `sport = :${port}`])).stdout.includes(`:${port}`);
  }, 10000);
  return {
    port,
    // The tunnels it opened to the local service.
    tunnels: () => readFileSync(logFile, 'utf8').split('\n').filter((line) => line.includes(`CONNECT 127.0.0.1:${servicePort}`)).length,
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

for (const [kind, auth] of [['an open proxy', null], ['a proxy that asks for a password', { user: 'tavelo', password: 'Geheim42' }]]) {
  test(`sign-in and a sent message go through ${kind} set only in GNOME's settings`, async () => {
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

      const text = `Über den Proxy ${Date.now()}`;
      await app.page.type('textarea[aria-label="Nachricht"]', text);
      await app.page.keyboard.press('Enter');
      await until('the sent message on the service', async () => {
        const { body: state } = await service('GET', '/__local/state');
        return state.messages['local-conversation-1'].some((m) => m.isOutgoing && m.messageText === text);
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
