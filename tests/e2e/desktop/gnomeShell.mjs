// GNOME Shell 43 as a headless Wayland compositor on the test's session bus: its AppIndicator
// extension as the tray, its notification service (which a bus that activates nothing does not
// start by itself), a system bus of its own, settings from a key file in a private home, and a
// small extension of the test's own that lets the test read the shell's state through
// org.gnome.Shell.Eval. Each piece is a child process, stopped by its pid.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { privateHome, until } from '../../support/harness.mjs';
import { child, stopChildren } from './desktopSession.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const EVAL_EXTENSION = 'tavelo-test-eval@tavelo.test';

function gdbus(args, env) {
  return new Promise((resolve) => {
    execFile('gdbus', args, { env, timeout: 10000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: stdout.trim(), stderr }));
  });
}

// Starts the shell on a `width` by `height` virtual monitor. Returns `env` for its clients (a
// Wayland socket and the shell's session), `evaluate(js)`, which gives what the expression
// comes to as text, `setScale(scale)` and `stop`.
export async function startGnomeShell({ width = 1920, height = 1080 } = {}) {
  const { dirs } = privateHome('tavelo-gnome-');
  const runtime = mkdtempSync(join(tmpdir(), 'tavelo-gnome-runtime-'));
  const env = { ...process.env, ...dirs, XDG_RUNTIME_DIR: runtime, GSETTINGS_BACKEND: 'keyfile' };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete env[name];
  const settings = join(dirs.XDG_CONFIG_HOME, 'glib-2.0', 'settings');
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, 'keyfile'), [
    '[org/gnome/shell]',
    `enabled-extensions=['ubuntu-appindicators@ubuntu.com', '${EVAL_EXTENSION}']`,
    'disable-user-extensions=false',
    "welcome-dialog-last-shown-version='999'",
    '',
  ].join('\n'));
  const extension = join(dirs.XDG_DATA_HOME, 'gnome-shell', 'extensions', EVAL_EXTENSION);
  mkdirSync(extension, { recursive: true });
  writeFileSync(join(extension, 'metadata.json'), JSON.stringify({
    uuid: EVAL_EXTENSION, name: 'Tavelo test eval', description: 'Eval for the tests', 'shell-version': ['43'],
  }));
  // GNOME 43 answers Eval only in its unsafe mode.
  writeFileSync(join(extension, 'extension.js'),
    'function init() { return { enable() { global.context.unsafe_mode = true; }, disable() {} }; }\n');

  const log = {};
  const started = [];
  const stop = () => stopChildren(started, log, 'gnome');
  const evaluate = async (js) => {
    const { code, stdout, stderr } = await gdbus(['call', '--session', '--dest', 'org.gnome.Shell',
      '--object-path', '/org/gnome/Shell', '--method', 'org.gnome.Shell.Eval', js], env);
    if (code !== 0) throw new Error(`Eval: ${stderr}`);
    const [, ok, value] = stdout.match(/^\((true|false), '(.*)'\)$/s) ?? [];
    if (ok !== 'true') throw new Error(`Eval of ${js} failed: ${stdout}`);
    // The answer is JSON, written as a GVariant string: its escapes come off first.
    return value === '' ? undefined : JSON.parse(value.replace(/\\(.)/g, '$1'));
  };
  try {
    // The shell asks the system bus for logind, accounts and the like; this one has none.
    const system = spawn('dbus-daemon', ['--config-file', join(here, 'session-bus.conf'), '--nofork', '--print-address=1'],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    started.push({ proc: system, exited: new Promise((resolve) => system.on('exit', resolve)) });
    env.DBUS_SYSTEM_BUS_ADDRESS = await new Promise((resolve) => {
      let text = '';
      system.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
    });
    started.push(child('shell', 'gnome-shell', ['--headless', '--wayland', '--no-x11', '--virtual-monitor', `${width}x${height}`], env, log));
    await until('the shell answering Eval', () => evaluate('Main.layoutManager.primaryMonitor !== null').catch(() => false), 30000, 300);
    started.push(child('notifications', 'gjs', ['/usr/share/gnome-shell/org.gnome.Shell.Notifications'], env, log));
    await until('the shell taking notifications', async () =>
      (await gdbus(['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.Notifications'], env)).stdout === '(true,)', 15000, 200);
    await until('the tray extension', () => evaluate(
      "Main.extensionManager.lookup('ubuntu-appindicators@ubuntu.com')?.state === 1"), 15000, 200);
  } catch (error) {
    await stop();
    throw error;
  }
  const clientEnv = { WAYLAND_DISPLAY: join(runtime, 'wayland-0'), XDG_CURRENT_DESKTOP: 'GNOME', XDG_SESSION_TYPE: 'wayland' };

  // The monitor's scale, applied as GNOME's Settings applies it while the shell runs.
  const setScale = async (scale) => {
    const state = await gdbus(['call', '--session', '--dest', 'org.gnome.Mutter.DisplayConfig', '--object-path',
      '/org/gnome/Mutter/DisplayConfig', '--method', 'org.gnome.Mutter.DisplayConfig.GetCurrentState'], env);
    const serial = state.stdout.match(/^\(uint32 (\d+),/)[1];
    const [, connector, mode] = state.stdout.match(/\(\('([^']+)', '[^']*', '[^']*', '[^']*'\), \[\('([^']+)'/);
    const applied = await gdbus(['call', '--session', '--dest', 'org.gnome.Mutter.DisplayConfig', '--object-path',
      '/org/gnome/Mutter/DisplayConfig', '--method', 'org.gnome.Mutter.DisplayConfig.ApplyMonitorsConfig', serial, '1',
      `[(0, 0, ${scale.toFixed(1)}, 0, true, [('${connector}', '${mode}', @a{sv} {})])]`, '{}'], env);
    if (applied.code !== 0) throw new Error(`ApplyMonitorsConfig: ${applied.stderr}`);
    await until(`the monitor at ${scale}`, async () => (await evaluate('global.display.get_monitor_scale(0)')) === scale, 10000);
  };
  return { env, clientEnv, evaluate, setScale, stop };
}
