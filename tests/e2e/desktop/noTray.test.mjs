// The program on a small screen of a desktop with no tray: the openbox window manager beside a
// 28 px panel without a tray on a 1024x600 screen of the test's own (a work area of 1024x572,
// below the window's configured minimum height). Run by scripts/test-desktop-session.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { sleep, until } from '../../support/harness.mjs';
import { Program, service, signInFromLoginScreen, startLocalService, testHome } from '../localProgram.mjs';
import { run, startDesktopSession, startLaterTray, startScreen, x11 } from './desktopSession.mjs';

const TITLE = 'Tavelo';
const FIELD = 'textarea[aria-label="Nachricht"]';
const WORK_AREA = [0, 28, 1024, 572];
const screen = await startScreen(1024, 600);
process.env.DISPLAY = screen.display;
delete process.env.XAUTHORITY;
const { env } = testHome('tavelo-desktop-no-tray-');
let stopSession;
let stopService;
let app;

async function waitForWindow(what, wanted) {
  let last;
  try {
    return await until(what, async () => {
      last = await x11('window', app.proc.pid, TITLE);
      return wanted(last) ? last : null;
    }, 15000);
  } catch {
    return assert.fail(`timed out waiting for ${what}; the window: ${JSON.stringify(last)}`);
  }
}

const inside = ([x, y, width, height], [ax, ay, aw, ah]) =>
  x >= ax && y >= ay && x + width <= ax + aw && y + height <= ay + ah;

before(async () => {
  stopSession = await startDesktopSession({ tray: false, screen: [1024, 600] });
  stopService = await startLocalService(env, 'desktop-no-tray');
  await service('POST', '/__local/reset');
});

after(async () => {
  await app?.stop();
  await stopService?.();
  await stopSession?.();
  await screen.stop();
});

test('with no tray a start at login leaves a minimised window, not a hidden one', async () => {
  app = new Program(env, ['--background']);
  await app.start();
  await waitForWindow('the minimised window', (window) => window.state === 'minimised');
});

test('on a screen lower than the minimum height the window fits the work area and the message field is on screen', async () => {
  assert.deepEqual(await app.invoke('desktop_show_main_window'), { ok: true, result: null });
  await signInFromLoginScreen(app);
  await app.page.waitForSelector(FIELD, { timeout: 30000 });
  // Maximised, as a user on a small screen has it; the window cannot grow past the work area.
  const { id } = await waitForWindow('the visible window', (window) => window.state === 'visible');
  assert.equal((await run('wmctrl', ['-i', '-r', String(id), '-b', 'add,maximized_vert,maximized_horz'])).code, 0);
  const window = await waitForWindow('the window in the work area', (shown) =>
    shown.state === 'visible' && inside(shown.frame, WORK_AREA));
  const [, y, , height] = window.frame;
  assert.ok(y + height <= 600, `the window ends below the screen: ${window.frame}`);
  const field = await app.page.$eval(FIELD, (element) => {
    const { top, bottom } = element.getBoundingClientRect();
    return { top, bottom, viewport: window.innerHeight };
  });
  assert.ok(field.top >= 0 && field.bottom <= field.viewport, `the message field at ${field.top}-${field.bottom} of ${field.viewport}`);
  assert.ok(field.viewport <= 572, `a viewport of ${field.viewport} px does not fit the 572 px work area`);
  // Every control of the frame (the sections, settings and help among them) can be brought into
  // view, by scrolling where it has to be.
  const controls = await app.page.evaluate(() => {
    const all = [...document.querySelectorAll(
      '.app-titlebar button, .app-titlebar select, .product-dock button, .product-dock select, .product-dock a[href]')];
    const unreachable = all.filter((control) => {
      control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const { top, bottom, left, right } = control.getBoundingClientRect();
      return top < 0 || bottom > window.innerHeight || left < 0 || right > window.innerWidth;
    }).map((control) => control.getAttribute('aria-label') ?? control.textContent.trim());
    return { count: all.length, unreachable };
  });
  assert.ok(controls.count >= 8, `only ${controls.count} controls in the frame`);
  assert.deepEqual(controls.unreachable, []);
});

test('with no tray closing the window ends the program with status 0, and what the page kept is there at the next start', async () => {
  await app.page.evaluate(() => localStorage.setItem('tavelo-e2e-no-tray', 'kept'));
  const { id } = await x11('window', app.proc.pid, TITLE);
  assert.equal((await run('wmctrl', ['-i', '-c', String(id)])).code, 0);
  const { code, signal } = await Promise.race([app.exited, sleep(15000).then(() => ({ code: 'still running' }))]);
  assert.equal(signal, null);
  assert.equal(code, 0);
  await app.stop();

  app = new Program(env);
  await app.start();
  await waitForWindow('the window', (window) => window.state === 'visible');
  assert.equal(await app.page.evaluate(() => localStorage.getItem('tavelo-e2e-no-tray')), 'kept');
});

test('a tray that comes later takes the closed window, and when it goes the window comes back minimised', async () => {
  const stopTray = await startLaterTray();
  try {
    await until('the icon in the tray', async () =>
      (await x11('tray', app.proc.pid)).some((icon) => icon.inTray && icon.viewable), 15000);
    const { id } = await x11('window', app.proc.pid, TITLE);
    assert.equal((await run('wmctrl', ['-i', '-c', String(id)])).code, 0);
    await waitForWindow('the window hidden in the tray', (window) => window.state === 'withdrawn');
    assert.equal(app.proc.exitCode, null);
  } finally {
    await stopTray();
  }
  await waitForWindow('the window minimised', (window) => window.state === 'minimised');
});
