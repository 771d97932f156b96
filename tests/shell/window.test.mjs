// Real-window tests of the shell: the real program under Xvfb in a D-Bus session, driven
// through Qt WebEngine's remote debugging port, the tray's D-Bus item and X11 requests.
// Run by scripts/test-window.sh, which provides the display, the bus and TAVELO_PROGRAM.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFile } from 'node:child_process';
import { cpSync, mkdtempSync, mkdirSync, readFileSync, existsSync, writeFileSync, rmSync, lstatSync, readdirSync, symlinkSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

import { freePort, privateHome, sleep, until } from '../support/harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const program = process.env.TAVELO_PROGRAM;
const artifacts = process.env.TAVELO_ARTIFACTS ?? join(here, '..', '..', 'artifacts');
const python = '/usr/bin/python3';
const title = 'Tavelo';
const appUrl = 'tavelo-app://localhost/index.html';

function run(file, args, env) {
  return new Promise((resolve) => {
    execFile(file, args, { env, timeout: 20000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: stdout.trim(), stderr });
    });
  });
}

// A fresh home and XDG directories, so the autostart entry and the socket stay in the test.
function freshEnv(port) {
  const { root, dirs } = privateHome('tavelo-shell-');
  const env = {
    ...process.env,
    ...dirs,
    PATH: `${join(here, 'bin')}:${process.env.PATH}`,
    TAVELO_TEST_OPENED: join(root, 'opened.txt'),
    QTWEBENGINE_DISABLE_SANDBOX: '1',
    QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    QTWEBENGINE_REMOTE_DEBUGGING: String(port),
  };
  delete env.TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST;
  return { root, env };
}

let watcher;
const itemsFile = join(mkdtempSync(join(tmpdir(), 'tavelo-sni-')), 'items');

function trayItems() {
  return existsSync(itemsFile) ? readFileSync(itemsFile, 'utf8').split('\n').filter(Boolean) : [];
}

class Program {
  // `plant(env)` puts things into the fresh home before the program starts.
  constructor(args, extraEnv = {}, plant = null) {
    this.args = args;
    this.extraEnv = extraEnv;
    this.plant = plant;
    this.log = '';
  }

  async start() {
    this.port = await freePort();
    const { root, env } = freshEnv(this.port);
    this.root = root;
    this.env = { ...env, ...this.extraEnv };
    if (this.plant) this.plant(this.env);
    const itemsBefore = trayItems().length;
    this.proc = spawn(program, this.args, { env: this.env, stdio: ['ignore', 'pipe', 'pipe'] });
    this.proc.stdout.on('data', (chunk) => { this.log += chunk; });
    this.proc.stderr.on('data', (chunk) => { this.log += chunk; });
    this.exited = new Promise((resolve) => this.proc.on('exit', (code, signal) => resolve({ code, signal })));
    this.trayName = await until('the tray item', () => trayItems()[itemsBefore]);
    this.browser = await until('the debugging port', () =>
      puppeteer.connect({ browserURL: `http://127.0.0.1:${this.port}`, defaultViewport: null }));
    this.page = await until('the page of window main', async () => {
      const pages = await this.browser.pages();
      return pages.find((page) => page.url() === appUrl);
    });
    await until('the bridge', () => this.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
  }

  invoke(command, args) {
    return this.page.evaluate(
      (name, value) =>
        window.__TAVELO__.invoke(name, value).then(
          (result) => ({ ok: true, result }),
          (error) => ({ ok: false, error })),
      command, args);
  }

  // With the page's policy lifted for the test, a frame of `src` (with the permissions policy
  // `allow`) posts one report to the page, which this returns.
  async frameReport(src, allow = '') {
    await this.page.setBypassCSP(true);
    await this.page.reload();
    await until('the bridge', () => this.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
    return this.page.evaluate((url, permissions) => new Promise((resolve, reject) => {
      window.addEventListener('message', (event) => resolve(event.data), { once: true });
      setTimeout(() => reject(new Error('the frame did not report')), 10000);
      const frame = document.createElement('iframe');
      frame.allow = permissions;
      frame.src = url;
      document.body.appendChild(frame);
    }), src, allow);
  }

  async windowState() {
    const { stdout } = await run(python, [join(here, 'x11_window.py'), 'state', String(this.proc.pid), title], this.env);
    return stdout;
  }

  async stop() {
    if (this.browser) this.browser.disconnect();
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill('SIGTERM');
    await this.exited;
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, `shell-program-${this.proc.pid}.log`), this.log);
  }
}

before(async () => {
  assert.ok(program && existsSync(program), `TAVELO_PROGRAM must name the built program (${program})`);
  watcher = spawn(python, [join(here, 'sni_watcher.py'), itemsFile], { stdio: 'inherit' });
  await until('the tray watcher', () => existsSync(`${itemsFile}.ready`), 10000);
});

after(() => {
  if (watcher) watcher.kill('SIGTERM');
});

test('a socket directory planted as a link stops start-up with status 101', async () => {
  const { root, env } = freshEnv(await freePort());
  const elsewhere = join(root, 'elsewhere');
  mkdirSync(elsewhere, { mode: 0o777 });
  symlinkSync(elsewhere, join(env.XDG_RUNTIME_DIR, `tavelo-desktop-${process.getuid()}`));
  const started = await run(program, ['--background'], env);
  assert.equal(started.code, 101);
  assert.match(started.stderr, /cannot run as the only instance: .* is not a directory/);
});

test('the running program', async (t) => {
  const app = new Program(['--background']);
  await app.start();
  t.after(() => app.stop());

  await t.test('a start with --background shows no window', async () => {
    await sleep(500);
    // A window that was never shown has no mapped X11 window at all.
    assert.notEqual(await app.windowState(), 'visible');
  });

  await t.test('the first run switches launch at login on with an entry that starts with --background', async () => {
    const entryFile = join(app.root, 'config', 'autostart', 'tavelo-desktop.desktop');
    await until('the autostart entry', () => existsSync(entryFile), 10000);
    // The build's path has nothing to quote: every opener reads the first word as the program.
    const entry = readFileSync(entryFile, 'utf8');
    assert.match(entry, /^Exec=\/\S*\/tavelo-desktop --background$/m);
    assert.match(entry, /^Name=Tavelo Desktop$/m);
    assert.match(entry, /^Icon=tavelo-desktop$/m);
    assert.deepEqual(await app.invoke('plugin:autostart|is_enabled', {}), { ok: true, result: true });
    assert.deepEqual(await app.invoke('plugin:autostart|disable', {}), { ok: true, result: null });
    assert.deepEqual(await app.invoke('plugin:autostart|is_enabled', {}), { ok: true, result: false });
    assert.deepEqual(await app.invoke('plugin:autostart|enable', {}), { ok: true, result: null });
    assert.deepEqual(await app.invoke('plugin:autostart|is_enabled', {}), { ok: true, result: true });
  });

  await t.test('the single-instance socket lives in a directory closed to other users', async () => {
    const dir = join(app.env.XDG_RUNTIME_DIR, `tavelo-desktop-${process.getuid()}`);
    const info = lstatSync(dir);
    assert.ok(info.isDirectory());
    assert.equal(info.mode & 0o777, 0o700);
    const sockets = readdirSync(dir).filter((name) => /^instance-[0-9a-f]{16}\.sock$/.test(name));
    assert.equal(sockets.length, 1);
    assert.ok(lstatSync(join(dir, sockets[0])).isSocket());
  });

  await t.test('the single-instance lock sits beside the web engine profile it guards', async () => {
    const engine = join(app.env.XDG_DATA_HOME, 'tavelo-desktop', 'QtWebEngine');
    assert.ok(lstatSync(join(engine, 'tavelo-desktop')).isDirectory());
    assert.ok(lstatSync(join(engine, 'tavelo-desktop.instance.lock')).isFile());
  });

  await t.test('a second launch exits 0 and the running window becomes visible', async () => {
    const second = await run(program, ['--background'], app.env);
    assert.equal(second.code, 0);
    await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
    assert.equal((await app.browser.pages()).filter((page) => page.url() === appUrl).length, 1);
  });

  await t.test("the tray item's title is the product's name, and the window keeps the class its desktop entry goes by", async () => {
    const got = await run('gdbus', ['call', '--session', '--dest', app.trayName, '--object-path',
      '/StatusNotifierItem', '--method', 'org.freedesktop.DBus.Properties.Get',
      'org.kde.StatusNotifierItem', 'Title'], app.env);
    assert.equal(got.stdout, "(<'Tavelo Desktop'>,)", got.stderr);
    // First shown after the start, as a start at login is.
    const { stdout } = await run(python, [join(here, 'x11_window.py'), 'class', String(app.proc.pid), title], app.env);
    assert.deepEqual(JSON.parse(stdout), ['tavelo-desktop', 'tavelo-desktop']);
  });

  await t.test('a deep link of a later launch reaches the page, not the second-launch callback', async () => {
    await app.page.evaluate(() => {
      window.__deepLinks = [];
      window.__TAVELO__.listen('deep-link://new-url', (urls) => window.__deepLinks.push(urls));
    });
    const link = 'tavelo://workspace/w1/notifications';
    assert.equal((await run(program, [link], app.env)).code, 0);
    await until('the deep-link event', () => app.page.evaluate(() => window.__deepLinks.length === 1));
    assert.deepEqual(await app.page.evaluate(() => window.__deepLinks[0]), [link]);
    assert.deepEqual(await app.invoke('plugin:deep-link|get_current', {}), { ok: true, result: [link] });
  });

  await t.test("invoke('desktop_show_main_window') resolves null", async () => {
    assert.deepEqual(await app.invoke('desktop_show_main_window', {}), { ok: true, result: null });
    assert.deepEqual(await app.invoke('desktop_show_main_window'), { ok: true, result: null });
  });

  await t.test("an unknown command's error text reaches the page", async () => {
    assert.deepEqual(await app.invoke('tavelo_no_such_command', {}),
      { ok: false, error: 'Command tavelo_no_such_command not found' });
  });

  await t.test('a call goes to the shell and its reply comes back in one message each', async () => {
    // Every message wakes threads of both processes, so the reply rides on the call's own
    // response. The page's own polls share the channel: only this call's messages count.
    const crossed = await app.page.evaluate(async () => {
      const transport = qt.webChannelTransport;
      const { send, onmessage } = transport;
      const out = [];
      const back = [];
      transport.send = (text) => {
        out.push(JSON.parse(text));
        return send.call(transport, text);
      };
      transport.onmessage = (message) => {
        back.push(typeof message.data === 'string' ? message.data : JSON.stringify(message.data));
        return onmessage(message);
      };
      try {
        const error = await window.__TAVELO__.invoke('tavelo_no_such_command_once', {}).catch((e) => e);
        const ids = out.filter((m) => JSON.stringify(m).includes('tavelo_no_such_command_once')).map((m) => m.id);
        const answers = back.filter((text) => text.includes('tavelo_no_such_command_once') ||
          ids.includes(JSON.parse(text).id));
        return { error, calls: ids.length, answers: answers.length };
      } finally {
        transport.send = send;
        transport.onmessage = onmessage;
      }
    });
    assert.deepEqual(crossed, { error: 'Command tavelo_no_such_command_once not found', calls: 1, answers: 1 });
  });

  await t.test('a call pending at a reload is answered into neither page', async (st) => {
    // The channel numbers each document's calls from 0: the reloaded page's call of the old
    // call's number waits for its own answer, and the old answer reaches no page at all.
    const opened = app.env.TAVELO_TEST_OPENED;
    for (const name of ['held-old', 'held-new']) writeFileSync(`${opened}.${name}`, '');
    st.after(() => {
      for (const file of [opened, `${opened}.held-old`, `${opened}.held-new`]) rmSync(file, { force: true });
    });
    const holdingCall = (url) => {
      const transport = qt.webChannelTransport;
      const { send } = transport;
      let id = null;
      transport.send = (text) => {
        id = JSON.parse(text).id;
        return send.call(transport, text);
      };
      try {
        window.__held = { settled: false };
        window.__TAVELO__.invoke('plugin:opener|open_url', { url }).then(
          (result) => { window.__held = { settled: true, result }; },
          (error) => { window.__held = { settled: true, error }; });
        return id;
      } finally {
        transport.send = send;
      }
    };
    // Set up by the debugger, which the page's policy against eval does not govern.
    const installHoldingCall = () => app.page.evaluate(`window.__holdingCall = ${holdingCall}`);
    await installHoldingCall();
    const oldId = await app.page.evaluate(() => window.__holdingCall('https://tavelo.app/support/held-old'));
    await until('the held opener', () => readFileSync(opened, 'utf8').includes('held-old'));
    const errors = [];
    const onError = (error) => errors.push(String(error));
    app.page.on('pageerror', onError);
    st.after(() => app.page.off('pageerror', onError));
    await app.page.reload();
    await until('the bridge', () => app.page.evaluate(() => typeof window.__TAVELO__ === 'object'));
    await installHoldingCall();
    // Quick calls up to the number before the old one's, then a held call of its number.
    const newId = await app.page.evaluate(async (target) => {
      const transport = qt.webChannelTransport;
      const { send } = transport;
      let next = null;
      transport.send = (text) => {
        next = JSON.parse(text).id + 1;
        return send.call(transport, text);
      };
      try {
        for (let i = 0; i < 1000 && (next === null || next < target); i += 1) {
          await window.__TAVELO__.invoke('plugin:deep-link|get_current', {});
        }
      } finally {
        transport.send = send;
      }
      return window.__holdingCall('https://tavelo.app/support/held-new');
    }, oldId);
    assert.equal(newId, oldId, "the reloaded page reached the old call's number");
    await until('the second held opener', () => readFileSync(opened, 'utf8').includes('held-new'));
    rmSync(`${opened}.held-old`);
    await sleep(1000);
    assert.deepEqual(await app.page.evaluate(() => window.__held), { settled: false });
    rmSync(`${opened}.held-new`);
    await until('the new call', () => app.page.evaluate(() => window.__held.settled));
    assert.deepEqual(await app.page.evaluate(() => window.__held), { settled: true, result: null });
    assert.deepEqual(errors, []);
  });

  await t.test('the bridge is one namespace object', async () => {
    const shape = await app.page.evaluate(() => ({
      keys: Object.keys(window.__TAVELO__).sort(),
      channel: typeof window.QWebChannel,
      secure: window.isSecureContext,
    }));
    assert.deepEqual(shape, { keys: ['announce', 'invoke', 'listen', 'serviceTime'], channel: 'undefined', secure: true });
  });

  await t.test('a frame or a page of another origin gets no bridge', async () => {
    // The frame reports what it sees to the page, since another origin cannot be read from it.
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>other</title><script>parent.postMessage(' +
        '{ tavelo: typeof window.__TAVELO__, qt: typeof window.qt }, "*");</script>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => server.close());
    const other = `http://127.0.0.1:${server.address().port}/`;

    // The page's policy refuses foreign frames outright; with the policy lifted for the test,
    // the frame still gets no bridge from the shell.
    const refused = await app.page.evaluate((src) => new Promise((resolve) => {
      document.addEventListener('securitypolicyviolation',
        (event) => resolve(event.effectiveDirective), { once: true });
      const frame = document.createElement('iframe');
      frame.src = src;
      document.body.appendChild(frame);
      setTimeout(() => resolve('loaded'), 5000);
    }), other);
    assert.equal(refused, 'frame-src');
    const seen = await app.frameReport(other);
    assert.deepEqual(seen, { tavelo: 'undefined', qt: 'undefined' });

    // The main frame never leaves the app origin. A link goes to the default browser only
    // inside the opener's scope, as a call of the opener would.
    for (const href of [other, 'mailto:someone@example.org', 'tel:+4930123456', 'http://tavelo.app/']) {
      await app.page.evaluate((h) => { window.location.href = h; }, href);
      await sleep(200);
    }
    const site = 'https://tavelo.app/help';
    await app.page.evaluate((h) => { window.location.href = h; }, site);
    await until('the opener', () => existsSync(app.env.TAVELO_TEST_OPENED));
    assert.equal(readFileSync(app.env.TAVELO_TEST_OPENED, 'utf8'), `${site}\n`);
    rmSync(app.env.TAVELO_TEST_OPENED);
    await sleep(300);
    assert.equal(app.page.url(), appUrl);
    assert.equal(await app.page.evaluate(() => typeof window.__TAVELO__), 'object');

    // A window the page opens goes to the default browser too, never into a second web view.
    const targetsBefore = (await app.browser.targets()).filter((target) => target.type() === 'page').length;
    const download = `${other}download?versionId=v1`;
    await app.page.evaluate((href) => { window.open(href, '_blank', 'noopener,noreferrer'); }, download);
    await until('the opener for the new window', () =>
      readFileSync(app.env.TAVELO_TEST_OPENED, 'utf8').trim().split('\n').at(-1) === download || undefined);
    await sleep(300);
    const pages = (await app.browser.targets()).filter((target) => target.type() === 'page');
    assert.equal(pages.length, targetsBefore);
    assert.equal(app.page.url(), appUrl);
  });

  await t.test('a screenshot of the window is kept', async () => {
    mkdirSync(artifacts, { recursive: true });
    await app.page.screenshot({ path: join(artifacts, 'shell-main-window.png') });
    assert.ok(existsSync(join(artifacts, 'shell-main-window.png')));
  });

  await t.test('closing the window hides it while the process lives on', async () => {
    await app.page.evaluate(() => { window.__kept = 'state'; });
    const { stdout } = await run(python, [join(here, 'x11_window.py'), 'close', String(app.proc.pid), title], app.env);
    assert.equal(stdout, 'sent');
    await until('the window to hide', async () => (await app.windowState()) === 'hidden', 10000);
    await sleep(300);
    assert.equal(app.proc.exitCode, null);
    assert.equal(await app.page.evaluate(() => window.__kept), 'state');
  });

  await t.test("the tray's left click shows the window", async () => {
    const activate = await run('gdbus', ['call', '--session', '--dest', app.trayName, '--object-path',
      '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.Activate', '0', '0'], app.env);
    assert.equal(activate.code, 0, activate.stderr);
    await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
  });

  await t.test('the quit item ends the program with status 0', async () => {
    const click = await run(python, [join(here, 'tray_menu.py'), app.trayName, 'Tavelo beenden'], app.env);
    assert.match(click.stdout, /^clicked \d+$/, click.stderr);
    const { code, signal } = await Promise.race([
      app.exited, sleep(15000).then(() => ({ code: 'still running' }))]);
    assert.equal(signal, null);
    assert.equal(code, 0);
  });
});

// Earlier versions kept the web engine's profile in folders named with the technical name.
test('what the page stores goes where earlier versions kept it, and is read from there after a kill', async (t) => {
  const profile = (env) => join(env.XDG_DATA_HOME, 'tavelo-desktop');
  const first = new Program(['--background']);
  await first.start();
  t.after(() => first.stop());
  await first.page.evaluate(() => localStorage.setItem('tavelo-kept-key', 'kept-value'));
  const storage = join(profile(first.env), 'QtWebEngine', 'tavelo-desktop', 'Local Storage', 'leveldb');
  await until('the stored value in the profile', () => existsSync(storage) &&
    readdirSync(storage).some((name) => readFileSync(join(storage, name)).includes('kept-value')), 15000);
  first.proc.kill('SIGKILL');
  await first.exited;
  assert.ok(lstatSync(join(first.env.XDG_CACHE_HOME, 'tavelo-desktop', 'QtWebEngine', 'tavelo-desktop', 'Cache')).isDirectory());
  const named = readdirSync(first.root, { recursive: true }).filter((path) => /tavelo desktop/i.test(path));
  assert.deepEqual(named, []);

  const second = new Program(['--background'], {}, (env) => cpSync(profile(first.env), profile(env), { recursive: true }));
  await second.start();
  t.after(() => second.stop());
  assert.equal(await second.page.evaluate(() => localStorage.getItem('tavelo-kept-key')), 'kept-value');
});

test('an icon that could not be installed is named by no entry', async (t) => {
  const app = new Program(['--background'], {}, (env) => {
    mkdirSync(join(env.XDG_DATA_HOME, 'icons', 'hicolor', '48x48', 'apps', 'tavelo-desktop.png'), { recursive: true });
  });
  await app.start();
  t.after(() => app.stop());
  const autostart = join(app.env.XDG_CONFIG_HOME, 'autostart', 'tavelo-desktop.desktop');
  const scheme = join(app.env.XDG_DATA_HOME, 'applications', 'tavelo-desktop.desktop');
  await until('the entries', () => existsSync(autostart) && existsSync(scheme), 10000);
  for (const entry of [autostart, scheme]) {
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^Name=Tavelo Desktop$/m);
    assert.doesNotMatch(text, /^Icon=/m, entry);
  }
});

// swaybar sends ContextMenu instead of drawing the exported menu: the program shows it itself.
test("a tray host that asks for the menu gets it at the pointer, and its quit item ends the program with status 0", async (t) => {
  const app = new Program([]);
  await app.start();
  t.after(() => app.stop());
  assert.equal((await run('xdotool', ['mousemove', '300', '200'], app.env)).code, 0);
  const asked = await run('gdbus', ['call', '--session', '--dest', app.trayName, '--object-path',
    '/StatusNotifierItem', '--method', 'org.kde.StatusNotifierItem.ContextMenu', '300', '200'], app.env);
  assert.equal(asked.code, 0, asked.stderr);
  const menu = await until('the tray menu', async () => {
    const { stdout } = await run(python, [join(here, '..', 'e2e', 'desktop', 'desktop_x11.py'), 'menus', String(app.proc.pid)], app.env);
    return JSON.parse(stdout)[0];
  }, 10000);
  const [x, y] = menu.geometry;
  assert.ok(Math.abs(x - 300) <= 2 && Math.abs(y - 200) <= 2, `the menu at ${menu.geometry}, not at the pointer`);
  // From an open menu, Up goes to its last item, "Tavelo beenden".
  assert.equal((await run('xdotool', ['key', '--delay', '100', 'Up', 'Return'], app.env)).code, 0);
  const { code, signal } = await Promise.race([app.exited, sleep(15000).then(() => ({ code: 'still running' }))]);
  assert.equal(signal, null);
  assert.equal(code, 0);
});

test('in self-test mode --background shows the window and launch at login is absent', async (t) => {
  const app = new Program(['--background'], { TAVELO_DESKTOP_NATIVE_LIFECYCLE_TEST: '1' });
  await app.start();
  t.after(() => app.stop());
  await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
  const enable = await app.invoke('plugin:autostart|enable', {});
  assert.equal(enable.ok, false);
  assert.equal(existsSync(join(app.root, 'config', 'autostart')), false);
});

test('the embedded front end under its policy', async (t) => {
  const app = new Program(['--background']);
  await app.start();
  t.after(() => app.stop());

  // A local server stands in for a foreign host; it records whether anything reached it.
  const requests = [];
  const server = createServer((req, res) => {
    requests.push(req.url);
    res.writeHead(200, { 'content-type': 'image/gif' });
    res.end(Buffer.from('R0lGODlhAQABAAAAACH5BAEKAAEALAAAAAABAAEAAAICTAEAOw==', 'base64'));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const foreign = `http://127.0.0.1:${server.address().port}`;

  await t.test('index.html loads with its policy first in the head and shows the front end', async () => {
    await until('the front end to render', () =>
      app.page.evaluate(() => document.querySelector('#root .desktop-login-stack, #root .app-frame') !== null));
    const page = await app.page.evaluate(() => ({
      title: document.title,
      lang: document.documentElement.lang,
      first: document.head.firstElementChild?.getAttribute('http-equiv'),
      policy: document.head.firstElementChild?.getAttribute('content'),
      module: document.querySelector('script[type="module"]')?.getAttribute('src'),
    }));
    assert.equal(page.title, 'Tavelo Desktop');
    assert.equal(page.lang, 'de');
    assert.equal(page.first, 'Content-Security-Policy');
    assert.match(page.policy, /^default-src 'self'; img-src /);
    assert.match(page.policy, /; script-src 'self'( 'sha256-[A-Za-z0-9+/=]+')+$/);
    assert.match(page.module, /^\/assets\/index-.+\.js$/);
  });

  await t.test('a script of its own runs, an inline script and a foreign image are refused', async () => {
    const probe = await app.page.evaluate((host) => new Promise((resolve) => {
      const violations = [];
      document.addEventListener('securitypolicyviolation',
        (event) => violations.push(event.effectiveDirective));
      const results = {};
      const settle = () => {
        if (Object.keys(results).length === 3) resolve({ ...results, violations });
      };

      const own = document.createElement('script');
      own.type = 'module';
      own.src = '/call/vendor/videoclient-full.js';
      own.onload = () => { results.own = typeof window.VideoClient; settle(); };
      own.onerror = () => { results.own = 'error'; settle(); };
      document.head.appendChild(own);

      const inline = document.createElement('script');
      inline.textContent = 'window.__inlineRan = true;';
      document.head.appendChild(inline);
      setTimeout(() => { results.inline = window.__inlineRan === true; settle(); }, 300);

      const image = new Image();
      image.onload = () => { results.image = 'loaded'; settle(); };
      image.onerror = () => { results.image = 'refused'; settle(); };
      image.src = `${host}/foreign.gif`;
      document.body.appendChild(image);
    }), foreign);
    assert.equal(probe.own, 'function');
    assert.equal(probe.inline, false);
    assert.equal(probe.image, 'refused');
    assert.ok(probe.violations.includes('script-src-elem'), probe.violations.join());
    assert.ok(probe.violations.includes('img-src'), probe.violations.join());
    assert.deepEqual(requests, []);
  });

  await t.test('a path is looked up without its query and one outside the table is not found', async () => {
    // Qt 6.4 offers no fetch() on custom schemes, so script elements do the requests.
    const load = (src) => app.page.evaluate((url) => new Promise((resolve) => {
      const script = document.createElement('script');
      script.onload = () => resolve('served');
      script.onerror = () => resolve('not found');
      script.src = url;
      document.head.appendChild(script);
    }), src);
    assert.equal(await load('/call/vendor/videoclient-full.js?v=2'), 'served');
    assert.equal(await load('/no-such-file.js'), 'not found');
    assert.equal(await load('/'), 'not found');
  });

  await t.test('platform commands outside the capability table are refused', async () => {
    for (const command of ['plugin:process|exit', 'plugin:dialog|open', 'plugin:window|set_title',
      'plugin:deep-link|register', 'plugin:opener|open_path']) {
      const answer = await app.invoke(command, {});
      assert.equal(answer.ok, false, command);
      assert.match(answer.error, /^Permission denied/, command);
    }
    assert.equal(app.proc.exitCode, null);
  });

  await t.test("the opener admits only the product's web site and the store over HTTPS", async () => {
    for (const url of ['http://tavelo.app/support', 'https://tavelo.app.evil.test/',
      'https://tavelo.app@evil.test/', 'javascript:alert(1)', `${foreign}/`]) {
      const answer = await app.invoke('plugin:opener|open_url', { url });
      assert.equal(answer.ok, false, url);
      assert.match(answer.error, /^Permission denied/, url);
    }
    assert.equal(existsSync(app.env.TAVELO_TEST_OPENED), false);
    const support = 'https://tavelo.app/support';
    assert.deepEqual(await app.invoke('plugin:opener|open_url', { url: support }), { ok: true, result: null });
    await until('the opener', () => existsSync(app.env.TAVELO_TEST_OPENED));
    assert.equal(readFileSync(app.env.TAVELO_TEST_OPENED, 'utf8').trim(), support);
  });

  await t.test('a timer in the hidden window keeps its rate', async () => {
    assert.notEqual(await app.windowState(), 'visible');
    const ticks = await app.page.evaluate(() => new Promise((resolve) => {
      let count = 0;
      const timer = setInterval(() => { count += 1; }, 100);
      setTimeout(() => { clearInterval(timer); resolve(count); }, 2000);
    }));
    // Throttled hidden pages tick at most once a second.
    assert.ok(ticks >= 12, `only ${ticks} ticks in 2 s`);
  });
});

// A stand-in notification server on the test's bus (tests/push/fake_notification_server.py):
// what the program posts, and the user's clicks.
async function startNotificationServer() {
  const log = join(mkdtempSync(join(tmpdir(), 'tavelo-notices-')), 'posted');
  const proc = spawn(python, [join(here, '..', 'push', 'fake_notification_server.py'), log],
    { stdio: ['pipe', 'inherit', 'inherit'] });
  await until('the notification server', () => existsSync(`${log}.ready`), 10000);
  return {
    posted: () => (existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter(Boolean).map((line) => JSON.parse(line)) : []),
    click: (id) => proc.stdin.write(`click ${id}\n`),
    stop: () => { proc.stdin.end(); },
  };
}

test('on the desktop', async (t) => {
  // A 28 px panel along the top, announced on the root window as a window manager does.
  const panel = spawn(python, [join(here, 'x11_window.py'), 'workarea', '0', '28', '1280', '872'],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  let said = '';
  panel.stdout.on('data', (chunk) => { said += chunk; });
  t.after(() => panel.stdin.end());
  await until('the work area', () => said.trim() === 'set', 10000);
  const notices = await startNotificationServer();
  t.after(() => notices.stop());
  const app = new Program([]);
  await app.start();
  t.after(() => app.stop());
  const x11 = async (command) =>
    (await run(python, [join(here, 'x11_window.py'), command, String(app.proc.pid), title], app.env)).stdout;

  await t.test('the first window fits the work area of a screen smaller than its size', async () => {
    await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
    await sleep(300);
    assert.deepEqual(JSON.parse(await x11('geometry')), { x: 0, y: 28, width: 1280, height: 872 });
  });

  await t.test('a notification names the entry the program wrote and the icon it installed', async () => {
    const shown = await app.invoke('tavelo_notification_test', { title: 'Tavelo', body: 'Test' });
    assert.deepEqual(shown, { ok: true, result: null });
    const [posted] = await until('the notification', () => notices.posted().length === 1 && notices.posted());
    const data = app.env.XDG_DATA_HOME;
    assert.equal(posted.hints['desktop-entry'], 'tavelo-desktop');
    const entry = readFileSync(join(data, 'applications', `${posted.hints['desktop-entry']}.desktop`), 'utf8');
    assert.match(entry, /^Name=Tavelo Desktop$/m);
    assert.match(entry, /^Icon=tavelo-desktop$/m);
    for (const size of ['16x16', '32x32', '48x48', '128x128', '256x256']) {
      const icon = join(data, 'icons', 'hicolor', size, 'apps', 'tavelo-desktop.png');
      assert.equal(readFileSync(icon).subarray(1, 4).toString(), 'PNG', icon);
    }
    assert.equal(posted.icon, pathToFileURL(join(data, 'icons', 'hicolor', '256x256', 'apps', 'tavelo-desktop.png')).href);
  });

  await t.test('a click on the notification shows and focuses the hidden window, then the page has the click', async () => {
    const { stdout } = await run(python, [join(here, 'x11_window.py'), 'close', String(app.proc.pid), title], app.env);
    assert.equal(stdout, 'sent');
    await until('the window to hide', async () => (await app.windowState()) === 'hidden', 10000);
    notices.click(notices.posted()[0].id);
    await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
    await until('the window to have the focus', async () => (await x11('focus')) === 'focused', 10000);
    const taken = await app.invoke('tavelo_take_native_push_events', {});
    assert.equal(taken.ok, true);
    assert.deepEqual(taken.result.map((event) => [event.deepLink, event.activation]), [['tavelo://chats', 'clicked']]);
  });

  await t.test("the page's own notifications go the same way: a click reaches its onclick, one it closes is withdrawn", async () => {
    // The service answers, so the page may notify.
    await until('the permission', () => app.page.evaluate(() => Notification.permission === 'granted'), 10000);
    const before = notices.posted().length;
    await app.page.evaluate(() => {
      window.__clicked = [];
      for (const name of ['eins', 'zwei']) {
        window[`__${name}`] = new Notification('Seite', { body: name });
        window[`__${name}`].onclick = () => window.__clicked.push(name);
      }
    });
    const [eins, zwei] = await until('both notifications', () => notices.posted().length === before + 2 && notices.posted().slice(before));
    assert.deepEqual([eins.app, eins.summary, eins.body, zwei.body], ['Tavelo', 'Seite', 'eins', 'zwei']);
    assert.equal(eins.icon, notices.posted()[0].icon);
    assert.equal((await run(python, [join(here, 'x11_window.py'), 'close', String(app.proc.pid), title], app.env)).stdout, 'sent');
    await until('the window to hide', async () => (await app.windowState()) === 'hidden', 10000);
    notices.click(eins.id);
    await until('the window to show', async () => (await app.windowState()) === 'visible', 10000);
    await until('the click in the page', () => app.page.evaluate(() => window.__clicked.join() === 'eins'), 10000);
    await app.page.evaluate(() => window.__zwei.close());
    await until('the withdrawal', () => notices.posted().some((call) => call.close === zwei.id), 10000);
  });

  await t.test('a page notification pushed out of the 64 kept is withdrawn from the desktop', async () => {
    const before = notices.posted().length;
    await app.page.evaluate(() => {
      for (let i = 0; i < 65; i += 1) new Notification('Seite', { body: `viele ${i}`, tag: `viele-${i}` });
    });
    const posted = await until('the 65 notifications', () => {
      const calls = notices.posted().slice(before).filter((call) => call.body?.startsWith('viele '));
      return calls.length === 65 && calls;
    }, 20000);
    const first = posted.find((call) => call.body === 'viele 0');
    await until('the first one withdrawn', () => notices.posted().some((call) => call.close === first.id), 10000);
    const closed = new Set(notices.posted().map((call) => call.close).filter(Boolean));
    assert.deepEqual(posted.filter((call) => closed.has(call.id)).map((call) => call.body), ['viele 0']);
  });
});

test("Qt's file dialog speaks the interface's language and follows its change", async (t) => {
  const app = new Program([], { QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' });
  await app.start();
  t.after(() => app.stop());
  const dialogs = () =>
    run(python, [join(here, '..', 'e2e', 'nativeDialogs.py'), String(app.proc.pid)], app.env)
      .then(({ stdout }) => JSON.parse(stdout || '[]'));
  // The title, every button (the tool buttons too) and the labels, as the user sees them.
  const CASES = [
    { lang: 'de', title: 'Öffnen',
      buttons: ['Abbrechen', 'Details', 'Liste', 'Neuen Ordner erstellen', 'Vorwärts', 'Zurück', 'Öffnen', 'Übergeordnetes Verzeichnis'],
      labels: ['Dateien des Typs:', 'Dateiname:', 'Suchen in:'] },
    { lang: 'es', title: 'Abrir',
      buttons: ['Abrir', 'Atrás', 'Cancelar', 'Crear nueva carpeta', 'Directorio superior', 'Siguiente', 'Vista de lista', 'Vista detallada'],
      labels: ['Ficheros de tipo:', 'Nombre de fichero:', 'Ver en:'] },
    // Back to Qt's own English: the earlier catalogues are gone.
    { lang: 'en', title: 'Open',
      buttons: ['Back', 'Cancel', 'Create New Folder', 'Detail View', 'Forward', 'List View', 'Open', 'Parent Directory'],
      labels: ['File name:', 'Files of type:', 'Look in:'] },
  ];
  for (const expected of CASES) {
    await app.page.evaluate((lang) => {
      document.documentElement.lang = lang;
      window.__picked = undefined;
      // A dialog of its own loop: the answer comes once it is closed.
      setTimeout(() => window.__TAVELO__.invoke('tavelo_pick_document_file', {}).then(
        (result) => { window.__picked = { result }; }, (error) => { window.__picked = { error }; }), 200);
    }, expected.lang);
    const [dialog] = await until(`the ${expected.lang} file dialog`, async () => {
      const found = await dialogs();
      return found.length === 1 && found[0].buttons.length > 0 && found;
    }, 15000, 300);
    assert.deepEqual({ title: dialog.title, buttons: dialog.buttons, labels: dialog.labels },
      { title: expected.title, buttons: expected.buttons, labels: expected.labels });
    await run('xdotool', ['windowfocus', '--sync', String(dialog.id)], app.env);
    await run('xdotool', ['key', 'Escape'], app.env);
    assert.deepEqual(await until('the cancelled pick', () => app.page.evaluate(() => window.__picked)), { result: null });
  }
});

test('camera and microphone are for the app origin only', async (t) => {
  const app = new Program(['--background'],
    { QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu --use-fake-device-for-media-stream' });
  await app.start();
  t.after(() => app.stop());

  await t.test('the app page gets the camera and the microphone', async () => {
    const kinds = await app.page.evaluate(async () => {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
      const found = stream.getTracks().map((track) => track.kind);
      for (const track of stream.getTracks()) track.stop();
      return found.sort();
    });
    assert.deepEqual(kinds, ['audio', 'video']);
  });

  await t.test('a frame of another origin is refused even where the page would allow it', async () => {
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><script>navigator.mediaDevices.getUserMedia({ audio: true, video: true })' +
        '.then(() => parent.postMessage("granted", "*"), (error) => parent.postMessage(error.name, "*"));' +
        '</script>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    t.after(() => server.close());
    const seen = await app.frameReport(`http://127.0.0.1:${server.address().port}/`, 'camera *; microphone *');
    assert.equal(seen, 'NotAllowedError');
  });
});
