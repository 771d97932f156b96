// End to end: the window as a keyboard and screen-reader user meets it, signed in as the sample
// user at 1440x900. An accessibility checker (axe-core) finds nothing serious or critical and no
// misplaced main landmark on any personal screen, workspace area or open dialog, in light and
// dark; every modal dialog opened from its button with Enter takes focus, keeps Tab and
// Shift+Tab inside, closes on Escape and gives focus back to its button; a thread closed from
// the keyboard gives focus back to its message's "Thread öffnen". Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';

import { until } from '../support/harness.mjs';
import { Program, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';
import { PERSONAL, forEveryScreen, openArea, openPersonal, setTheme, settled, usePersonal } from './screenVisits.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const AXE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
// Moderate by axe's measure, but each one misleads landmark navigation.
const LANDMARK_RULES = ['landmark-main-is-top-level', 'landmark-one-main', 'landmark-no-duplicate-main'];
const { env } = testHome('tavelo-e2e-a11y-');
let stopService;
let app;

// The modal dialogs, each with the screen that opens it, its button and where focus must land.
const DIALOGS = [
  { workspace: false, screen: 'chats', opener: 'Neue Unterhaltung', focus: 'input' },
  { workspace: false, screen: 'channels', opener: 'Channel erstellen', focus: 'Channel-Name' },
  { workspace: false, screen: 'chats', opener: 'Alle anzeigen', focus: 'Medienübersicht schließen', prepare: showSharedMedia },
  { workspace: true, screen: 'chats', opener: 'Neue Unterhaltung', focus: 'input' },
  { workspace: true, screen: 'channels', opener: 'Kanal erstellen', focus: 'input' },
  { workspace: true, screen: 'teams', opener: 'Team erstellen', focus: 'input' },
  { workspace: true, screen: 'meetings', opener: 'Termin planen', focus: 'Meeting-Titel' },
];

before(async () => {
  stopService = await startLocalService(env, 'accessibility');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  const cdp = await app.page.createCDPSession();
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1440, height: 900, deviceScaleFactor: 1, mobile: false });
  await signInFromLoginScreen(app);
  // A picture in the first conversation, so that its shared media can be opened, added once the
  // page has read the sample conversation.
  await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
  const { body: state } = await service('GET', '/__local/state');
  const conversation = 'local-conversation-1';
  const picture = {
    messageId: 'a11y-picture', isOutgoing: false, messageText: 'Ein Bild', sendTimestampUtc: new Date().toISOString(),
    senderPseudo: 'ana', isRead: true, receiverReactions: [],
    freeMedia: [{ mediaId: 'a11y-picture', type: 'image', title: 'Skizze', mediaUrl: '', thumbnailUrl: '', exists: true }],
  };
  await service('POST', '/__local/state', { messages: { ...state.messages, [conversation]: [...state.messages[conversation], picture] } });
});

// The inspector of the open conversation, with its shared media listed.
async function showSharedMedia() {
  const { page } = app;
  await page.evaluate(() => document.querySelector('[aria-label="Informationen einblenden"]')?.click());
  await until('the shared media', () => page.evaluate(() =>
    [...document.querySelectorAll('.shared-media button')].some((button) => button.textContent.trim() === 'Alle anzeigen')));
}

after(async () => {
  await app?.stop();
  await stopService?.();
});

// The checker's findings that count, as "rule: element" lines. Its source goes in through the
// debugger, which the page's script policy does not govern.
async function audit(where) {
  const { page } = app;
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE);
  const violations = await page.evaluate(async (landmarks) => {
    const result = await window.axe.run(document, {
      resultTypes: ['violations'],
      rules: { 'label-content-name-mismatch': { enabled: true } },
    });
    return result.violations
      .filter((rule) => rule.impact === 'serious' || rule.impact === 'critical' || landmarks.includes(rule.id))
      .flatMap((rule) => rule.nodes.map((node) => `${rule.id}: ${node.target.join(' ')} ${node.html.slice(0, 240)} ${(node.failureSummary ?? "").replace(/\s+/g, " ").slice(0, 200)}`));
  }, LANDMARK_RULES);
  return violations.map((line) => `${where}: ${line}`);
}

async function showScreen(dialog) {
  if (dialog.workspace) {
    if (!(await app.page.$(`.workspace-root[data-workspace-id="${WORKSPACE}"]`))) await selectWorkspace(app, WORKSPACE);
    await openArea(app.page, dialog.screen);
  } else {
    await usePersonal(app.page);
    await openPersonal(app.page, PERSONAL.find((screen) => screen.name === dialog.screen));
  }
  await dialog.prepare?.();
}

// Marks the dialog's button, so that focus can be compared with it after the dialog is gone.
async function markOpener(label) {
  const found = await app.page.evaluate((text) => {
    document.querySelector('[data-e2e-opener]')?.removeAttribute('data-e2e-opener');
    const button = [...document.querySelectorAll('#tavelo-main-content button')]
      .find((candidate) => candidate.textContent.trim() === text && candidate.getClientRects().length > 0);
    button?.setAttribute('data-e2e-opener', '');
    return Boolean(button);
  }, label);
  assert.ok(found, `the button "${label}"`);
}

const openDialog = () => app.page.waitForSelector('[aria-modal="true"]', { visible: true, timeout: 10000 });
const dialogGone = () => app.page.waitForSelector('[aria-modal="true"]', { hidden: true, timeout: 10000 });

// Where focus is, as the dialog test needs it.
const focus = () => app.page.evaluate(() => {
  const active = document.activeElement;
  const dialog = document.querySelector('[aria-modal="true"]');
  const labelled = active?.labels?.[0]?.textContent?.trim() || active?.getAttribute('aria-label') || '';
  return {
    inside: Boolean(dialog && active && dialog.contains(active) && active !== dialog),
    tag: active?.tagName.toLowerCase(),
    label: labelled,
    opener: active?.hasAttribute('data-e2e-opener') ?? false,
  };
});

test('the checker finds nothing serious on any screen or dialog, in light and dark', async () => {
  const faults = [];
  await forEveryScreen(app, WORKSPACE, async ({ theme, personal, name }) => {
    faults.push(...(await audit(`${theme} ${personal ? 'personal ' : ''}${name}`)));
    if (!personal || name !== 'chats') return;
    await app.page.click('.notification-dock-button');
    await app.page.waitForSelector('.notification-popover', { visible: true });
    faults.push(...(await audit(`${theme} personal notification panel`)));
    await app.page.keyboard.press('Escape');
    await app.page.waitForSelector('.notification-popover', { hidden: true });
  });
  for (const theme of ['light', 'dark']) {
    await setTheme(app.page, theme);
    for (const dialog of DIALOGS) {
      await showScreen(dialog);
      await markOpener(dialog.opener);
      await app.page.click('[data-e2e-opener]');
      await openDialog();
      await settled(app.page);
      faults.push(...(await audit(`${theme} dialog ${dialog.workspace ? 'workspace' : 'personal'} ${dialog.opener}`)));
      await app.page.keyboard.press('Escape');
      await dialogGone();
    }
  }
  assert.deepEqual(faults, []);
});

test('every modal dialog opened with Enter takes focus, keeps Tab inside, closes on Escape and gives focus back', async () => {
  const { page } = app;
  await setTheme(page, 'light');
  const faults = [];
  for (const dialog of DIALOGS) {
    const where = `${dialog.workspace ? 'workspace' : 'personal'} "${dialog.opener}"`;
    await showScreen(dialog);
    await markOpener(dialog.opener);
    await page.focus('[data-e2e-opener]');
    await page.keyboard.press('Enter');
    await openDialog();
    await until(`${where} to take focus`, async () => (await focus()).inside, 5000).catch(() => {});
    const landed = await focus();
    if (!landed.inside) faults.push(`${where}: focus did not move in`);
    else if (landed.tag !== dialog.focus && landed.label !== dialog.focus) faults.push(`${where}: focus on ${landed.tag} "${landed.label}"`);
    const stops = await page.$eval('[aria-modal="true"]', (element) =>
      [...element.querySelectorAll('button, input, select, textarea, a[href], [tabindex]')].filter((e) => e.tabIndex >= 0).length);
    for (const [shift, label] of [[false, 'Tab'], [true, 'Shift+Tab']]) {
      for (let i = 0; i <= stops + 1; i++) {
        if (shift) await page.keyboard.down('Shift');
        await page.keyboard.press('Tab');
        if (shift) await page.keyboard.up('Shift');
        if (!(await focus()).inside) {
          faults.push(`${where}: ${label} number ${i + 1} left the dialog`);
          break;
        }
      }
    }
    await page.keyboard.press('Escape');
    await dialogGone().catch(() => faults.push(`${where}: Escape did not close it`));
    if (!(await focus()).opener) faults.push(`${where}: focus did not return to its button`);
  }
  assert.deepEqual(faults, []);
});

test('a thread closed from the keyboard gives focus back to its message\'s "Thread öffnen"', async () => {
  const { page } = app;
  if (!(await page.$(`.workspace-root[data-workspace-id="${WORKSPACE}"]`))) await selectWorkspace(app, WORKSPACE);
  await openArea(page, 'channels');
  await until('the channel entry', () => page.evaluate(() => {
    const entry = [...document.querySelectorAll('.workspace-directory-channel')].find((e) => e.textContent.includes('allgemein'));
    entry?.click();
    return Boolean(entry);
  }));
  await page.waitForSelector('[data-message-id] [data-thread-opener]', { timeout: 30000 });
  const message = await page.$$eval('[data-message-id] [data-thread-opener]', (buttons) =>
    buttons[buttons.length - 1].closest('[data-message-id]').dataset.messageId);
  const opener = `[data-message-id="${message}"] [data-thread-opener]`;
  for (const close of ['Escape', 'Thread schließen']) {
    await page.focus(opener);
    await page.keyboard.press('Enter');
    await page.waitForSelector('.workspace-thread', { visible: true });
    if (close === 'Escape') await page.keyboard.press('Escape');
    else {
      const button = await page.evaluateHandle(() => [...document.querySelectorAll('.workspace-thread button')]
        .find((candidate) => candidate.textContent.trim() === 'Thread schließen'));
      await button.focus();
      await page.keyboard.press('Enter');
    }
    await page.waitForSelector('.workspace-thread', { hidden: true });
    await until(`focus back on "Thread öffnen" after ${close}`, () =>
      page.evaluate((selector) => document.activeElement === document.querySelector(selector), opener), 5000);
  }
});

test('the command palette opened with Control+K gives focus back on Escape to where the user was typing', async () => {
  const { page } = app;
  await usePersonal(page);
  await openPersonal(page, PERSONAL[0]);
  const field = 'textarea[aria-label="Nachricht"]';
  await page.waitForSelector(field, { timeout: 30000 });
  for (const open of [['Control', 'k'], null]) {
    await page.focus(field);
    if (open) {
      await page.keyboard.down(open[0]);
      await page.keyboard.press(open[1]);
      await page.keyboard.up(open[0]);
    } else {
      // From the dock button, pressed by keyboard: focus goes back to it.
      await page.focus('.dock-palette');
      await page.keyboard.press('Enter');
    }
    await until('the palette\'s search field', () => page.evaluate(() => document.activeElement?.matches('.command-palette__search') === true), 5000);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.command-palette', { hidden: true, timeout: 5000 });
    const back = open ? field : '.dock-palette';
    await until(`focus back on ${back}`, () => page.evaluate((selector) => document.activeElement === document.querySelector(selector), back), 5000);
  }
});

test('focus shows on a command palette row, the first match no longer looks chosen beside it, and on a pane resize handle', async () => {
  const { page } = app;
  await usePersonal(page);
  await openPersonal(page, PERSONAL[0]);
  await page.keyboard.down('Control');
  await page.keyboard.press('k');
  await page.keyboard.up('Control');
  await until('the palette\'s search field', () => page.evaluate(() => document.activeElement?.matches('.command-palette__search') === true), 5000);
  // Tab past the close button to the second row.
  for (let i = 0; i < 12 && !(await page.evaluate(() => document.activeElement === document.querySelectorAll('.command-palette__item')[1])); i++) {
    await page.keyboard.press('Tab');
  }
  const look = (selector) => page.evaluate((handle) => {
    const style = (element) => getComputedStyle(element);
    const active = document.activeElement;
    const first = document.querySelector('.command-palette__item--highlighted');
    const plain = document.querySelectorAll('.command-palette__item')[2];
    const ring = (element) => style(element).outlineStyle !== 'none' && parseFloat(style(element).outlineWidth) >= 2;
    if (handle) return { ring: ring(active), handle: active.matches(handle) };
    return { ring: ring(active), second: active === document.querySelectorAll('.command-palette__item')[1], firstPlain: style(first).backgroundColor === style(plain).backgroundColor };
  }, selector);
  assert.deepEqual(await look(null), { ring: true, second: true, firstPlain: true });
  await page.keyboard.press('Escape');
  await page.waitForSelector('.command-palette', { hidden: true, timeout: 5000 });
  await page.focus('.pane-resize-handle--rail');
  assert.deepEqual(await look('.pane-resize-handle--rail'), { ring: true, handle: true });
});
