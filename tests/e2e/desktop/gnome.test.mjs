// The program as a native Wayland client of GNOME Shell 43 (headless, one 1920x1080 monitor at
// 200 %, its tray extension and notification service): the first window fits the work area
// and can be maximised; a notification clicked while another window has the focus (GNOME sends
// no activation token) leaves the window asking for attention. Run by
// scripts/test-desktop-session.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';

import { until } from '../../support/harness.mjs';
import { Program, testHome } from '../localProgram.mjs';
import { startGnomeShell } from './gnomeShell.mjs';

let gnome;
let app;
let other;

// The program's window as the shell sees it, in the shell's own (device) pixels.
const programWindow = () => gnome.evaluate(`(() => {
  const w = global.display.list_all_windows().find((w) => w.get_pid() === ${app.proc.pid} && w.get_title() === 'Tavelo');
  if (!w) return null;
  const r = w.get_frame_rect();
  return JSON.stringify({ frame: [r.x, r.y, r.width, r.height], canMaximize: w.can_maximize(),
    maximized: w.get_maximized() === Meta.MaximizeFlags.BOTH, focused: w.has_focus(), attention: w.demands_attention });
})()`).then((text) => (text ? JSON.parse(text) : null));

const workArea = () => gnome.evaluate(
  'JSON.stringify((({ x, y, width, height }) => [x, y, width, height])(Main.layoutManager.getWorkAreaForMonitor(0)))')
  .then(JSON.parse);

const inside = ([x, y, width, height], [ax, ay, aw, ah]) =>
  x >= ax && y >= ay && x + width <= ax + aw && y + height <= ay + ah;

before(async () => {
  gnome = await startGnomeShell();
  // Set while the shell runs, as the user does in Settings.
  await gnome.setScale(2);
  const { env } = testHome('tavelo-desktop-gnome-');
  for (const name of ['DISPLAY', 'QT_QPA_PLATFORM']) delete env[name];
  app = new Program({ ...env, ...gnome.clientEnv, DBUS_SESSION_BUS_ADDRESS: gnome.env.DBUS_SESSION_BUS_ADDRESS });
  await app.start();
});

after(async () => {
  if (other && other.exitCode === null && other.signalCode === null) other.kill('SIGTERM');
  await app?.stop();
  await gnome?.stop();
});

test('at 200 % the first window lies inside the work area and can be maximised', async () => {
  const area = await workArea();
  const shown = await until('the first window', programWindow, 30000, 300);
  assert.ok(inside(shown.frame, area), `the window ${shown.frame} leaves the work area ${area}`);
  assert.equal(shown.canMaximize, true, 'the shell will not maximise the window (its minimum size is larger than the work area)');
  await gnome.evaluate(`global.display.list_all_windows().find((w) => w.get_pid() === ${app.proc.pid}).maximize(Meta.MaximizeFlags.BOTH)`);
  const maximised = await until('the window maximised', async () => {
    const now = await programWindow();
    return now.maximized ? now : null;
  }, 10000, 200);
  assert.ok(inside(maximised.frame, area), `the maximised window ${maximised.frame} leaves the work area ${area}`);
});

test('a notification clicked while another window has the focus: the window asks for attention', async () => {
  // Another program's window takes the focus, as a newly opened one does.
  other = spawn('weston-flower', [], { env: { ...process.env, ...gnome.clientEnv, XDG_RUNTIME_DIR: gnome.env.XDG_RUNTIME_DIR }, stdio: 'ignore' });
  await until('the other window in front', async () => (await programWindow()).focused === false &&
    gnome.evaluate('global.display.focus_window !== null'), 15000, 200);
  assert.deepEqual(await app.invoke('tavelo_notification_test', { title: 'Tavelo', body: 'Von hinten' }), { ok: true, result: null });
  const activated = await until('the notification on the shell', () => gnome.evaluate(`(() => {
    for (const source of Main.messageTray.getSources()) {
      const notification = source.notifications.find((n) => n.bannerBodyText === 'Von hinten');
      if (notification) { notification.activate(); return true; }
    }
    return false;
  })()`), 15000, 200);
  assert.equal(activated, true);
  const after = await until('the window in front or asking for attention', async () => {
    const now = await programWindow();
    return now.focused || now.attention ? now : null;
  }, 10000, 200);
  assert.ok(after.attention || after.focused, JSON.stringify(after));
});
