// A Linux desktop's own pieces on the test's display and session bus: the openbox window
// manager, the trayer panel (an XEmbed tray, 28 px at the top) and the dunst notification
// daemon, each a child process with a private home, stopped by its pid. Run under
// scripts/test-desktop-session.sh, which provides the 1440x900 display and the bus.
import { execFile, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { privateHome, until } from '../../support/harness.mjs';
import { artifacts } from '../localProgram.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const python = '/usr/bin/python3';

export function run(file, args, env = process.env) {
  return new Promise((resolve) => {
    execFile(file, args, { env, timeout: 20000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (error.code ?? 1) : 0, stdout: stdout.trim(), stderr });
    });
  });
}

// What the window manager and the panel show, from desktop_x11.py.
export async function x11(...args) {
  const { code, stdout, stderr } = await run(python, [join(here, 'desktop_x11.py'), ...args.map(String)]);
  if (code !== 0) throw new Error(`desktop_x11.py ${args.join(' ')}: ${stderr}`);
  return JSON.parse(stdout);
}

// `stdin` 'pipe' keeps the child's input open until it is stopped.
export function child(name, file, args, env, log, stdin = 'ignore') {
  const proc = spawn(file, args, { env, stdio: [stdin, 'pipe', 'pipe'] });
  log[name] = '';
  proc.stdout.on('data', (chunk) => { log[name] += chunk; });
  proc.stderr.on('data', (chunk) => { log[name] += chunk; });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return { proc, exited };
}

// A screen of its own, `width` by `height`, on a display the X server picks; returns its
// display name and the function that stops it. Set as DISPLAY before anything else starts, it
// is the screen of everything the test file starts.
export async function startScreen(width, height) {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
    { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  const display = await new Promise((resolve, reject) => {
    let text = '';
    proc.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(`:${text.trim()}`);
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb ended (${code})`)));
  });
  return {
    display,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await exited;
    },
  };
}

const trayer = (env, log) => child('trayer', 'trayer', ['--edge', 'top', '--align', 'right',
  '--height', '28', '--SetDockType', 'true', '--SetPartialStrut', 'true'], env, log);

// A tray that comes to a session without one, as a panel started later does; returns the
// function that takes it away again.
export async function startLaterTray() {
  const log = {};
  const tray = trayer(process.env, log);
  await until('the tray', async () => (await x11('session')).trayOwner, 15000);
  return async () => {
    if (tray.proc.exitCode === null && tray.proc.signalCode === null) tray.proc.kill('SIGTERM');
    await tray.exited;
  };
}

// Stops the children last started first, and keeps what each printed as `prefix`-name.log.
export async function stopChildren(started, log, prefix) {
  for (const { proc, exited } of started.reverse()) {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    await exited;
  }
  mkdirSync(artifacts, { recursive: true });
  for (const [name, text] of Object.entries(log)) writeFileSync(join(artifacts, `${prefix}-${name}.log`), text);
}

// Starts the window manager, the panel and the notification daemon, each once the one before is
// in place; returns the function that stops them, the daemon first. Without `tray` the panel
// is one with no tray at all, keeping the same 28 px of a screen `screen` wide and high.
export async function startDesktopSession({ tray = true, screen = [1440, 900] } = {}) {
  const { dirs } = privateHome('tavelo-desktop-session-');
  const env = { ...process.env, ...dirs };
  for (const name of ['XDG_CURRENT_DESKTOP', 'DESKTOP_SESSION']) delete env[name];
  const log = {};
  const started = [];
  const stop = () => stopChildren(started, log, 'desktop-session');
  try {
    started.push(child('openbox', 'openbox', ['--sm-disable', '--config-file', join(here, 'openbox-rc.xml')], env, log));
    await until('the window manager', async () => (await x11('session')).wm === 'Openbox', 15000);
    const workArea = [0, 28, screen[0], screen[1] - 28];
    if (tray) {
      started.push(trayer(env, log));
    } else {
      started.push(child('panel', python, [join(here, 'desktop_x11.py'), 'panel', '28'], env, log, 'pipe'));
    }
    await until('the panel and its work area', async () => {
      const session = await x11('session');
      return session.trayOwner === tray && String(session.workArea) === String(workArea);
    }, 15000);
    started.push(child('dunst', 'dunst', ['-config', join(here, 'dunstrc')], env, log));
    await until('the notification daemon', async () => (await run('dunstctl', ['is-paused'])).stdout === 'false', 15000);
  } catch (error) {
    await stop();
    throw error;
  }
  return stop;
}

// Another program's window, the one the user was in: the program has to take the focus from
// it. `focus` puts it in front; `stop` ends it.
export function startOtherWindow() {
  const otherTitle = 'Anderes Fenster';
  const proc = spawn('xmessage', ['-title', otherTitle, 'Ein anderes Programm'], { stdio: 'ignore' });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  return {
    focus: () => until('the other window in front', async () => {
      await run('wmctrl', ['-a', otherTitle]);
      return (await x11('session')).activeTitle === otherTitle;
    }, 15000, 300),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await exited;
    },
  };
}

// The daemon's notifications: how many it shows, and those it keeps in its history.
export async function displayedNotifications() {
  return Number((await run('dunstctl', ['count', 'displayed'])).stdout);
}

export async function notificationHistory() {
  const { stdout } = await run('dunstctl', ['history']);
  return JSON.parse(stdout).data[0].map((entry) =>
    Object.fromEntries(Object.entries(entry).map(([key, value]) => [key, value.data])));
}
