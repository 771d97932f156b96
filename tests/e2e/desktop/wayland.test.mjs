// The program as a native Wayland client of headless compositors: on sway its window appears on
// the output, a second launch with the launcher's activation token brings it to the front, and
// one with a token over Wayland's message size is taken without breaking the program, and the
// tray menu opens where swaybar asks for it (a stand-in tray watcher on the test's bus, the
// menu asked for with swaybar's call);
// on Weston, whose shell keeps a 32 px panel and does not fit new windows to the room beside it,
// the first window fits below the panel. sway will not run as root, so it runs as an
// unprivileged user of its own user namespace; the program gets its socket. Run by
// scripts/test-desktop-session.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { until } from '../../support/harness.mjs';
import { Program, testHome } from '../localProgram.mjs';
import { run } from './desktopSession.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const program = process.env.TAVELO_LOCAL_PROGRAM;
const swayDir = mkdtempSync(join(tmpdir(), 'tavelo-sway-'));
const { env: home } = testHome('tavelo-desktop-wayland-');
const env = { ...home, WAYLAND_DISPLAY: join(swayDir, 'wayland-1') };
// Not through Xwayland: the program is to find Wayland by itself.
for (const name of ['DISPLAY', 'QT_QPA_PLATFORM']) delete env[name];
let sway;
let swayExited;
let app;
let watcher;
const trayItems = join(swayDir, 'tray-items');

const swaymsg = async (...args) => {
  const socket = readdirSync(swayDir).find((name) => name.startsWith('sway-ipc.'));
  const { code, stdout, stderr } = await run('swaymsg', ['-s', join(swayDir, socket), ...args]);
  assert.equal(code, 0, stderr);
  return stdout ? JSON.parse(stdout) : null;
};

// The program's window in sway's tree, with the output it is on.
async function programWindow() {
  const tree = await swaymsg('-t', 'get_tree');
  const find = (node, output) => {
    const on = node.type === 'output' ? node : output;
    if (node.app_id === 'tavelo-desktop' && node.pid === app.proc.pid) return { window: node, output: on };
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) {
      const found = find(child, on);
      if (found) return found;
    }
    return null;
  };
  return find(tree, null);
}

before(async () => {
  writeFileSync(join(swayDir, 'config'), [
    'output HEADLESS-1 mode 1024x768',
    'xwayland disable',
    // A launcher's token brings a window to the front, on whichever workspace it is.
    'focus_on_window_activation focus',
  ].join('\n'));
  sway = spawn('unshare', ['--user', '--map-user=1000', '--map-group=1000', 'sway', '-c', join(swayDir, 'config')], {
    env: { ...process.env, XDG_RUNTIME_DIR: swayDir, WLR_BACKENDS: 'headless', WLR_LIBINPUT_NO_DEVICES: '1', WLR_RENDERER: 'pixman' },
    stdio: 'ignore',
  });
  swayExited = new Promise((resolve) => sway.on('exit', resolve));
  await until('the compositor', () => readdirSync(swayDir).some((name) => name.startsWith('sway-ipc.')), 15000);
  await until('its output', async () => (await swaymsg('-t', 'get_outputs')).length === 1, 15000);
  watcher = spawn('/usr/bin/python3', [join(here, '..', '..', 'shell', 'sni_watcher.py'), trayItems], { stdio: 'inherit' });
  await until('the tray watcher', () => existsSync(`${trayItems}.ready`), 10000);
  // As sway gives it to the programs it starts.
  env.SWAYSOCK = join(swayDir, readdirSync(swayDir).find((name) => name.startsWith('sway-ipc.')));
});

after(async () => {
  await app?.stop();
  watcher?.kill();
  if (sway && sway.exitCode === null && sway.signalCode === null) sway.kill('SIGTERM');
  await swayExited;
});

test('on Wayland the window appears on the output and a second launch with its token brings it to the front', async () => {
  app = new Program(env);
  await app.start();
  const shown = await until('the window on the output', async () => {
    const found = await programWindow();
    return found?.window.visible ? found : null;
  }, 15000);
  const { rect } = shown.window;
  const { rect: output } = shown.output;
  assert.ok(rect.x >= output.x && rect.y >= output.y && rect.x + rect.width <= output.x + output.width &&
    rect.y + rect.height <= output.y + output.height, `the window ${JSON.stringify(rect)} leaves the output ${JSON.stringify(output)}`);

  // The user goes to another workspace; the launcher then starts the program again.
  await swaymsg('workspace', '2');
  await until('the window out of view', async () => !(await programWindow()).window.focused, 10000);
  const token = await run('/usr/bin/python3', [join(here, 'wayland_token.py')], { ...process.env, XDG_RUNTIME_DIR: swayDir, WAYLAND_DISPLAY: 'wayland-1' });
  assert.equal(token.code, 0, token.stderr);
  const second = await run(program, [], { ...env, XDG_ACTIVATION_TOKEN: token.stdout });
  assert.equal(second.code, 0, second.stderr);
  await until('the window in front', async () => (await programWindow()).window.focused, 15000);
});

test('on sway the tray menu opens where swaybar asks for it, not in the middle of the output', async () => {
  const item = await until('the tray item', () => existsSync(trayItems) && readFileSync(trayItems, 'utf8').split('\n').filter(Boolean)[0], 15000);
  // swaybar draws no menu of its own: a right click on the icon asks for it at the icon.
  const asked = await run('gdbus', ['call', '--session', '--dest', item, '--object-path', '/StatusNotifierItem',
    '--method', 'org.kde.StatusNotifierItem.ContextMenu', '700', '5'], env);
  assert.equal(asked.code, 0, asked.stderr);
  const menu = await until('the menu where it was asked for', async () => {
    const tree = await swaymsg('-t', 'get_tree');
    const find = (node) => (node.pid === app.proc.pid && node.name?.endsWith('Menü') ? node
      : [...(node.nodes ?? []), ...(node.floating_nodes ?? [])].map(find).find(Boolean));
    const found = find(tree);
    return found?.rect.x === 700 ? found : null;
  }, 10000).catch(async (error) => assert.fail(`${error.message}: ${JSON.stringify(await swaymsg('-t', 'get_tree'))}`));
  // Its title bar's top at the point, the menu below it.
  assert.ok(menu.rect.y - menu.deco_rect.height <= 5 + 1 && menu.rect.y >= 5, JSON.stringify(menu.rect));
});

// A token over Wayland's 4 KiB message would break the running program's connection to the
// compositor, and end it.
test('on Wayland a second launch with a 5,000-character token is taken, and the program takes the next one too', async () => {
  await swaymsg('workspace', '3');
  await until('the window out of view', async () => !(await programWindow()).window.focused, 10000);
  const long = await run(program, [], { ...env, XDG_ACTIVATION_TOKEN: 'x'.repeat(5000) });
  assert.equal(long.code, 0, long.stderr);
  const token = await run('/usr/bin/python3', [join(here, 'wayland_token.py')], { ...process.env, XDG_RUNTIME_DIR: swayDir, WAYLAND_DISPLAY: 'wayland-1' });
  assert.equal(token.code, 0, token.stderr);
  const next = await run(program, [], { ...env, XDG_ACTIVATION_TOKEN: token.stdout });
  assert.equal(next.code, 0, next.stderr);
  await until('the window in front', async () => (await programWindow())?.window.focused, 15000);
  assert.equal(app.proc.exitCode, null, app.log);
});

test('on Weston the first window fits the output below its panel', async (t) => {
  const westonDir = mkdtempSync(join(tmpdir(), 'tavelo-weston-'));
  const weston = spawn('weston', ['--backend=headless-backend.so', '--width=1024', '--height=768',
    '--socket=wayland-1', '--idle-time=0'], { env: { ...process.env, XDG_RUNTIME_DIR: westonDir }, stdio: 'ignore' });
  const westonExited = new Promise((resolve) => weston.on('exit', resolve));
  t.after(async () => {
    if (weston.exitCode === null && weston.signalCode === null) weston.kill('SIGTERM');
    await westonExited;
  });
  await until('the compositor', () => existsSync(join(westonDir, 'wayland-1')), 15000);
  await app?.stop();
  app = new Program({ ...env, WAYLAND_DISPLAY: join(westonDir, 'wayland-1') });
  await app.start();
  // The window's whole height, its title bar included, against the output's 768 px.
  // The page is looked up each time: on a loaded machine its first frame was seen detached.
  const height = await until('the window drawn', async () => {
    const page = (await app.browser.pages()).find((candidate) => candidate.url().startsWith('tavelo-app:'));
    const outer = await page.evaluate(() => window.outerHeight);
    return outer > 0 ? outer : null;
  }, 15000);
  assert.ok(height <= 768 - 32, `a window ${height} px high runs under the 32 px panel of a 768 px output`);
});
