// The program on a desktop as a user runs it: the openbox window manager, a panel with an
// XEmbed tray (trayer) and the dunst notification daemon on a 1440x900 screen, with Debian's own
// xdg-open, and a second local user's window beside it. Run by scripts/test-desktop-session.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep, until } from '../../support/harness.mjs';
import {
  Program, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome,
} from '../localProgram.mjs';
import { displayedNotifications, notificationHistory, run, startDesktopSession, startOtherWindow, x11 } from './desktopSession.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
const WORKSPACE = 'ws-local-nordlicht';
const TITLE = 'Tavelo';
const GENERAL_MESSAGE = '.workspace-message[data-message-id="msg-local-1"]';
const { env } = testHome('tavelo-desktop-session-app-');
let stopSession;
let stopService;
let other;
let app;
let caller;

const mainWindow = () => x11('window', app.proc.pid, TITLE);

// Waits for the main window to be as `wanted` says; a time-out names what the desktop showed.
async function waitForWindow(what, wanted, timeoutMs = 15000) {
  let last;
  try {
    return await until(what, async () => {
      last = await mainWindow();
      return wanted(last) ? last : null;
    }, timeoutMs);
  } catch {
    return assert.fail(`timed out waiting for ${what}; the window: ${JSON.stringify(last)}`);
  }
}

const inside = ([x, y, width, height], [ax, ay, aw, ah]) =>
  x >= ax && y >= ay && x + width <= ax + aw && y + height <= ay + ah;

// In front of the user: mapped, focused, on the desktop being looked at, its title bar on the
// screen beside the panel.
const inFront = (window) => window.state === 'visible' && window.active &&
  window.desktop === window.currentDesktop && inside([...window.frame.slice(0, 2), 1, 1], window.workArea);

async function trayIcon() {
  return until('the tray icon in the panel', async () =>
    (await x11('tray', app.proc.pid)).find((icon) => icon.inTray && icon.viewable));
}

async function clickTrayIcon(button) {
  const [x, y, width, height] = (await trayIcon()).geometry;
  // The X server takes the move and the click in order; xdotool's --sync would wait for ever
  // when the pointer is there already.
  const click = await run('xdotool', ['mousemove', String(x + Math.floor(width / 2)),
    String(y + Math.floor(height / 2)), 'click', String(button)]);
  assert.equal(click.code, 0, click.stderr);
}

// The window's close button, as the window manager passes it on.
async function closeWindow() {
  const { id } = await mainWindow();
  assert.equal((await run('wmctrl', ['-i', '-c', String(id)])).code, 0);
  await waitForWindow('the window to hide in the tray', (window) => window.state === 'withdrawn');
}

async function minimiseWindow() {
  const { id } = await mainWindow();
  assert.equal((await run('xdotool', ['windowminimize', String(id)])).code, 0);
  await waitForWindow('the window to minimise', (window) => window.state === 'minimised');
}

before(async () => {
  stopSession = await startDesktopSession();
  other = startOtherWindow();
  stopService = await startLocalService(env, 'desktop-session');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
});

after(async () => {
  await caller?.stop();
  await app?.stop();
  await stopService?.();
  await other?.stop();
  await stopSession?.();
});

test('the first window fits the work area beside the panel, centred', async () => {
  const window = await waitForWindow('the first window', (shown) => shown.state === 'visible');
  const [x, y, width, height] = window.frame;
  const [ax, ay, aw, ah] = window.workArea;
  assert.ok(inside(window.frame, window.workArea), `the frame ${window.frame} leaves the work area ${window.workArea}`);
  assert.ok(Math.abs((x - ax) - (ax + aw - x - width)) <= 2, `not centred across: ${window.frame}`);
  assert.ok(Math.abs((y - ay) - (ay + ah - y - height)) <= 2, `not centred down: ${window.frame}`);
});

test('the tray icon sits in the panel and its click brings the hidden window back', async () => {
  const { geometry } = await trayIcon();
  const [, y, width, height] = geometry;
  assert.ok(width > 0 && height > 0 && y >= 0 && y + height <= 28, `the icon at ${geometry}, not in the 28 px panel`);
  await closeWindow();
  await sleep(300);
  assert.equal(app.proc.exitCode, null);
  await other.focus();
  await clickTrayIcon(1);
  await waitForWindow('the window in front', inFront);
});

test('a notification clicked while another window has the focus brings the open window to the front, or has it ask for attention', async () => {
  await waitForWindow('the window in view', (window) => window.state === 'visible');
  await other.focus();
  await run('dunstctl', ['close-all']);
  assert.deepEqual(await app.invoke('tavelo_notification_test', { title: 'Tavelo', body: 'Hinter dem anderen Fenster' }), { ok: true, result: null });
  await until('the daemon to show the notification', async () => (await displayedNotifications()) === 1, 15000);
  assert.equal((await run('dunstctl', ['action', '0'])).code, 0);
  await waitForWindow('the window in front or asking for attention',
    (window) => (inFront(window) && window.onTop) || window.demandsAttention);
});

test("a workspace notification is shown by the daemon and its default action brings the window forward and opens its link", async (t) => {
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
  // The first pass only records what is there; a later one shows what was added since.
  const key = `tavelo-workspace-native-notifications-v2:${WORKSPACE}:mem-local-owner`;
  await until("the notifier's first pass", () => app.page.evaluate((name) => localStorage.getItem(name) !== null, key), 60000);

  for (const [where, putAway] of [['hidden in the tray', closeWindow], ['minimised', minimiseWindow]]) {
    await t.test(`from ${where}`, async () => {
      // Somewhere else than the notification's link leads, with the window in view as a user
      // leaves it.
      assert.deepEqual(await app.invoke('desktop_show_main_window'), { ok: true, result: null });
      await waitForWindow('the window to show', (window) => window.state === 'visible');
      await app.page.click('.dock-item[data-section="chats"]');
      await until('the general channel to close', async () => (await app.page.$(GENERAL_MESSAGE)) === null);
      await putAway();
      // Nothing left on the screen from an earlier case.
      await run('dunstctl', ['close-all']);
      await until('an empty notification area', async () => (await displayedNotifications()) === 0);
      const body = `Aus der Sitzung, ${where}`;
      const added = await service('POST', `/__local/workspaces/${WORKSPACE}/notifications`, { title: 'Mention in #allgemein', body });
      assert.equal(added.status, 201);
      await app.page.evaluate(() => window.dispatchEvent(new Event('focus')));
      await until('the daemon to show the notification', async () => (await displayedNotifications()) === 1, 45000);
      await other.focus();

      assert.equal((await run('dunstctl', ['action', '0'])).code, 0);
      await waitForWindow('the window in front', inFront);
      await app.page.waitForSelector(GENERAL_MESSAGE, { timeout: 30000 });

      await run('dunstctl', ['close-all']);
      const shown = await until('the notification in the history', async () =>
        (await notificationHistory()).find((entry) => entry.body === body));
      assert.equal(shown.summary, 'Nordlicht Studio · Erwähnung in #allgemein');
      assert.equal(shown.appname, 'Tavelo');
      // The product's mark from the user's icon theme, where the program installed it.
      assert.ok(shown.icon_path.startsWith(`${env.XDG_DATA_HOME}/icons/hicolor/`), shown.icon_path);
      assert.match(shown.icon_path, /\/apps\/tavelo-desktop\.png$/);
    });
  }
});

// Jonas, the second local user, in the window of his own that the README's
// scripts/run-second-window.sh starts (its own home, bus and keychain), on his side of the
// sample conversation with Mara (the program under test).
async function startCaller() {
  // The script keeps its settings, data and runtime directories where a test home has them.
  const { home, env: callerEnv } = testHome('tavelo-desktop-session-caller-');
  caller = new Program({
    ...callerEnv, TAVELO_E2E_ACCOUNT: 'local-user-2', TAVELO_SECOND_WINDOW_HOME: home,
    TAVELO_SECOND_WINDOW_BUS_CONFIG: callerEnv.TAVELO_E2E_BUS_CONFIG,
  }, [], { launcher: join(root, 'scripts', 'run-second-window.sh') });
  await caller.start();
  await signInFromLoginScreen(caller);
  await until("Jonas's conversation with Mara", async () => (await caller.text('.conversation-view__title h1')) === 'Mara Lindqvist', 30000);
  await caller.page.waitForSelector('[data-message-id="msg-3"][data-direction="outgoing"]', { timeout: 30000 });
  return 'local-conversation-1';
}

const callState = (program) => program.text('[data-testid="one-to-one-call-connection-state"]');

async function selectPersonal() {
  await app.page.select('select.context-switcher', 'personal');
  await app.page.waitForSelector('.dock-item[data-section="chats"]', { timeout: 30000 });
  await app.page.click('.dock-item[data-section="chats"]');
  await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
}

// Mara's window with the sample conversation open, then put away; nothing on the screen.
async function awayInChats(putAway) {
  assert.deepEqual(await app.invoke('desktop_show_main_window'), { ok: true, result: null });
  await waitForWindow('the window to show', (window) => window.state === 'visible');
  await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
  await putAway();
  await run('dunstctl', ['close-all']);
  await until('an empty notification area', async () => (await displayedNotifications()) === 0);
}

test("another user's call and message reach the window hidden in the tray or minimised, and their clicks lead on", async (t) => {
  await selectPersonal();
  const withMara = await startCaller();

  for (const [where, putAway, opened] of [['hidden in the tray', closeWindow, 'notification'], ['minimised', minimiseWindow, 'notification'],
    ['hidden in the tray', closeWindow, 'tray']]) {
    await t.test(`a call to the window ${where}, opened from the ${opened}: the prompt is there, and Annehmen connects`, async () => {
      await awayInChats(putAway);
      await caller.page.click('button[aria-label="Anrufen"]');
      await until('Jonas to ring', async () => (await callState(caller)) === 'ringing', 30000);
      await until('the daemon to show the call', async () => (await displayedNotifications()) === 1, 30000);
      await other.focus();
      if (opened === 'tray') await clickTrayIcon(1);
      else assert.equal((await run('dunstctl', ['action', '0'])).code, 0);
      await waitForWindow('the window in front', inFront);
      await app.page.waitForSelector('.incoming-call-prompt', { timeout: 15000 });
      const [accept] = await app.page.$$('xpath/.//div[contains(@class, "incoming-call-actions")]/button[normalize-space()="Annehmen"]');
      await accept.click();
      for (const side of [app, caller]) await until('the call to be accepted', async () => (await callState(side)) === 'accepted', 30000);
      assert.equal((await app.page.$$('.call-overlay')).length, 1);
      // Answered in the window: the call's notification does not stay on the desktop.
      await until('the call notification withdrawn', async () => (await displayedNotifications()) === 0, 15000);

      await run('dunstctl', ['close-all']);
      const shown = (await notificationHistory()).find((entry) => entry.summary === 'Eingehender Anruf');
      assert.equal(shown?.body, 'Jonas Berg ruft dich an.');
      assert.equal(shown.appname, 'Tavelo');
      assert.match(shown.icon_path, /\/apps\/tavelo-desktop\.png$/);

      await caller.page.click('[data-testid="one-to-one-call-end"]');
      await app.page.click('button[aria-label="Anruf schließen"]');
      await caller.page.click('button[aria-label="Anruf schließen"]');
      await until('both call screens to close', async () =>
        (await app.page.$('.call-overlay')) === null && (await caller.page.$('.call-overlay')) === null);
    });
  }

  await t.test('a message to the window hidden in the tray: its notification opens the conversation', async () => {
    await awayInChats(closeWindow);
    const text = 'Bist du noch da?';
    await caller.page.type('textarea[aria-label="Nachricht"]', text);
    await caller.page.click('button[aria-label="Nachricht senden"]');
    await until('the daemon to show the message', async () => (await displayedNotifications()) === 1, 30000);
    const { body: state } = await service('GET', '/__local/state');
    const sent = state.messages[withMara].at(-1);
    // Jonas's message, as Mara's service keeps it and as each window shows it.
    assert.deepEqual([sent.messageText, sent.senderPseudo, sent.isOutgoing], [text, 'jonas.berg', false]);
    await caller.page.waitForSelector(`[data-message-id="${sent.messageId}"][data-direction="outgoing"]`, { timeout: 30000 });
    await other.focus();
    assert.equal((await run('dunstctl', ['action', '0'])).code, 0);
    await waitForWindow('the window in front', inFront);
    await app.page.waitForSelector(`[data-message-id="${sent.messageId}"][data-direction="incoming"]`, { timeout: 30000 });
    await run('dunstctl', ['close-all']);
    const shown = (await notificationHistory()).find((entry) => entry.body === text);
    assert.equal(shown?.summary, 'Jonas Berg');
  });
  await caller.stop();
  caller = undefined;
});

test("Debian's xdg-open, with no desktop named, hands a tavelo:// link to the running window", async () => {
  await app.page.evaluate(() => {
    window.__deepLinks = [];
    window.__TAVELO__.listen('deep-link://new-url', (urls) => window.__deepLinks.push(urls));
  });
  await closeWindow();
  await other.focus();
  const link = `tavelo://workspace/${WORKSPACE}/notifications`;
  assert.equal(env.XDG_CURRENT_DESKTOP, undefined);
  const opened = await run('/usr/bin/xdg-open', [link], env);
  assert.equal(opened.code, 0, opened.stderr);
  await until('the link in the page', () => app.page.evaluate(() => window.__deepLinks.length > 0));
  assert.deepEqual(await app.page.evaluate(() => window.__deepLinks), [[link]]);
  await waitForWindow('the window in front', inFront);
});

test("the tray menu's quit item ends the program with status 0", async () => {
  await clickTrayIcon(3);
  await until('the tray menu', async () => (await x11('menus', app.proc.pid)).length > 0);
  // From an open menu, Up goes to its last item, "Tavelo beenden".
  assert.equal((await run('xdotool', ['key', '--delay', '100', 'Up', 'Return'])).code, 0);
  const { code, signal } = await Promise.race([app.exited, sleep(15000).then(() => ({ code: 'still running' }))]);
  assert.equal(signal, null);
  assert.equal(code, 0);
});
