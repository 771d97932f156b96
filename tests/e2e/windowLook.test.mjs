// End to end: the window as a new user meets it, signed in as the sample user with a pending
// invitation, at 1440x900. Every workspace area of "Nordlicht Studio" and the main personal
// screens fill the window below their headers and draw their controls in the product's style
// in light and dark; the dock fits without scrolling; the notification panel closes as people
// expect; at 1024x700 the dock keeps settings and help in view, the task board stays inside the
// window and the "Neue Unterhaltung" and "Termin planen" dialogs draw their fields in the
// product's style. A screenshot of every screen in both themes goes to artifacts/ (e2e-look-*.png).
// Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import { Program, artifacts, service, selectWorkspace, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';
import { PERSONAL, forEveryScreen, openArea, openPersonal, setTheme, settled, usePersonal } from './screenVisits.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const WIDE = { width: 1440, height: 900 };
const { env } = testHome('tavelo-e2e-look-');
let stopService;
let app;
let cdp;

before(async () => {
  stopService = await startLocalService(env, 'window-look');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  cdp = await app.page.createCDPSession();
  await windowSize(WIDE);
  await signInFromLoginScreen(app);
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

// The page laid out as a window of that size, whatever the display's size.
async function windowSize({ width, height }) {
  await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
  await until(`a ${width}x${height} window`, () =>
    app.page.evaluate((w, h) => window.innerWidth === w && window.innerHeight === h, width, height));
}

// What a screen shows, measured from the page: the share of the window its content box takes,
// whether it reaches the bottom of the window, the invitation band, the dock's scrolling, and
// every control drawn as the engine draws an unstyled one (compared with the same control in
// a shadow root, which no stylesheet of the page reaches).
function measure(contentSelector, controlsSelector = '#tavelo-main-content') {
  return app.page.evaluate((selector, controlsRoot) => {
    const main = document.querySelector('#tavelo-main-content');
    const content = selector
      ? document.querySelector(selector)
      : [...main.children].find((child) => !child.matches('.workspace-invitation-inbox') && child.getClientRects().length > 0);
    const box = content?.getBoundingClientRect();
    const inbox = document.querySelector('.workspace-invitation-inbox');
    const dock = document.querySelector('.product-dock');

    const host = document.createElement('div');
    const shadow = host.attachShadow({ mode: 'open' });
    document.body.append(host);
    const look = (element) => {
      const style = getComputedStyle(element);
      return [style.appearance, style.backgroundColor, style.borderTopStyle, style.borderTopWidth, style.borderTopColor, style.borderTopLeftRadius].join(' ');
    };
    const references = new Map();
    const unstyledLook = (element) => {
      const key = `${element.tagName} ${element.type} ${element.disabled} ${element.checked}`;
      if (!references.has(key)) {
        const copy = document.createElement(element.tagName);
        if (element.tagName === 'INPUT') copy.type = element.type;
        copy.disabled = element.disabled;
        copy.checked = element.checked;
        shadow.append(copy);
        references.set(key, look(copy));
      }
      return references.get(key);
    };
    const skipped = new Set(['hidden', 'file', 'range', 'color', 'submit', 'reset', 'image', 'button']);
    const shown = (element) => {
      const rect = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      return rect.width > 2 && rect.height > 2 && style.visibility !== 'hidden' && Number(style.opacity) > 0;
    };
    const name = (element) =>
      `${element.tagName.toLowerCase()}${element.type && element.tagName === 'INPUT' ? `[${element.type}]` : ''}` +
      `${element.className ? `.${String(element.className).trim().split(/\s+/).join('.')}` : ''}` +
      ` "${(element.getAttribute('aria-label') || element.textContent || element.placeholder || '').trim().slice(0, 40)}"`;
    const engineDrawn = [...document.querySelector(controlsRoot).querySelectorAll('button, select, textarea, input')]
      .filter((element) => !(element.tagName === 'INPUT' && skipped.has(element.type)) && shown(element))
      .filter((element) => look(element) === unstyledLook(element))
      .map(name);
    host.remove();

    return {
      share: box ? box.height / window.innerHeight : 0,
      reachesBottom: box ? Math.abs(box.bottom - main.getBoundingClientRect().bottom) <= 2 : false,
      mainScrolls: main.scrollHeight > main.clientHeight + 1,
      inbox: inbox ? { text: inbox.textContent, height: inbox.getBoundingClientRect().height } : null,
      dockScrolls: dock.scrollHeight > dock.clientHeight + 1,
      engineDrawn,
      text: main.innerText,
    };
  }, contentSelector, controlsSelector);
}

const MONTHS = ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September', 'Oktober', 'November', 'Dezember'];

// Holds every screen to the layout and style rules; returns what broke them.
function faultsOf(where, shown) {
  const faults = [];
  if (shown.share < 0.7) faults.push(`${where}: the content box takes ${Math.round(shown.share * 100)} % of the window`);
  if (!shown.reachesBottom) faults.push(`${where}: the content box ends above the window's bottom`);
  if (shown.mainScrolls) faults.push(`${where}: the main region scrolls instead of the screen`);
  if (!shown.inbox?.text.includes('Kaiserhof Labor')) faults.push(`${where}: the pending invitation is not shown`);
  if (shown.dockScrolls) faults.push(`${where}: the dock scrolls`);
  for (const control of shown.engineDrawn) faults.push(`${where}: engine-drawn ${control}`);
  if (/\bNONE\b|linux ·/.test(shown.text)) faults.push(`${where}: a raw value is shown`);
  return faults;
}

test('every screen fills the window below its header and draws its controls in the product style, in light and dark', async () => {
  const faults = [];
  await forEveryScreen(app, WORKSPACE, async ({ theme, personal, name }) => {
    if (personal) {
      faults.push(...faultsOf(`${theme} personal ${name}`, await measure(null)));
      await app.page.screenshot({ path: join(artifacts, `e2e-look-personal-${name}-${theme}.png`) });
      return;
    }
    faults.push(...faultsOf(`${theme} ${name}`, await measure('.workspace-root__content')));
    if (name === 'meetings') {
      const month = await app.page.$eval('.workspace-meetings__period select', (select) => select.selectedOptions[0]?.textContent)
        .catch(() => 'no month list');
      if (month !== MONTHS[new Date().getMonth()]) faults.push(`${theme} meetings: the month reads ${month}`);
    }
    await app.page.screenshot({ path: join(artifacts, `e2e-look-workspace-${name}-${theme}.png`) });
  });
  assert.deepEqual(faults, []);
});

test('the dock fits 1440x900 and 1280x800 without scrolling, in personal and workspace mode', async () => {
  const scrolls = () => app.page.$eval('.product-dock', (dock) => dock.scrollHeight > dock.clientHeight + 1);
  try {
    for (const size of [WIDE, { width: 1280, height: 800 }]) {
      await windowSize(size);
      await usePersonal(app.page);
      assert.equal(await scrolls(), false, `personal dock at ${size.width}x${size.height}`);
      await selectWorkspace(app, WORKSPACE);
      assert.equal(await scrolls(), false, `workspace dock at ${size.width}x${size.height}`);
    }
  } finally {
    await windowSize(WIDE);
  }
});

test('the activity dashboard counts and lists the signed-in owner as online', async () => {
  await selectWorkspace(app, WORKSPACE);
  await openArea(app.page, 'activity');
  const owner = (await service('GET', '/__local/state')).body.workspaceSample.workspaces
    .find((workspace) => workspace.summary.workspaceId === WORKSPACE).members[0];
  const shown = () => app.page.evaluate(() => ({
    count: Number(/(\d+) online/.exec([...document.querySelectorAll('[aria-label="Workspace-Status"] li')][1]?.textContent ?? '')?.[1]),
    rows: [...document.querySelectorAll('.workspace-member-row')].map((row) => ({
      name: row.querySelector('.workspace-member-row__name')?.textContent,
      state: row.querySelector('.workspace-member-row__availability')?.textContent,
    })),
  }));
  let last;
  await until('the owner online, counted with the others', async () => {
    last = await shown();
    const own = last.rows.find((row) => row.name === owner.displayName);
    return own?.state === 'Online' && last.count === last.rows.filter((row) => row.state === 'Online').length;
  }).catch((error) => assert.fail(`${error.message}: ${JSON.stringify({ count: last?.count, rows: last?.rows.slice(0, 4) })}`));
});

test('the notification panel closes on Escape, an outside click and navigation, and gives focus back to its button', async () => {
  const { page } = app;
  await usePersonal(app.page);
  await openPersonal(app.page, PERSONAL[0]);
  const panel = '.notification-popover';
  const open = async () => {
    await page.click('.notification-dock-button');
    await page.waitForSelector(panel, { visible: true });
  };
  const closed = () => page.waitForSelector(panel, { hidden: true, timeout: 5000 });

  await open();
  assert.doesNotMatch(await app.text(panel), /NONE|linux ·/);
  await page.screenshot({ path: join(artifacts, 'e2e-look-personal-notification-panel.png') });
  await page.click(`${panel} .notification-popover__header h2`);
  await page.keyboard.press('Escape');
  await closed();
  assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('notification-dock-button')), true);

  // A press on something that does nothing itself: the sync status in the title bar.
  await open();
  await page.click('.app-titlebar__status');
  await closed();

  await open();
  await page.click('.dock-item[data-section="library"]');
  await closed();

  // Into the workspace: the panel does not stay over the files' toolbar.
  await open();
  await selectWorkspace(app, WORKSPACE);
  await closed();
  await openArea(app.page, 'files');
  const free = await page.$$eval('.workspace-files__actions button', (buttons) => {
    const button = buttons.find((candidate) => candidate.textContent.trim() === 'Dateien hinzufügen');
    const rect = button.getBoundingClientRect();
    return button.contains(document.elementFromPoint(rect.x + rect.width / 2, rect.y + rect.height / 2));
  });
  assert.equal(free, true);
});

test('the focus-mode exit button covers nothing of the screen, the role badge included', async () => {
  const { page } = app;
  await selectWorkspace(app, WORKSPACE);
  await openArea(app.page, 'activity');
  await page.click('.focus-mode-toggle');
  await page.waitForSelector('.focus-mode-exit', { visible: true });
  const overlap = await page.evaluate(() => {
    const exit = document.querySelector('.focus-mode-exit').getBoundingClientRect();
    const meets = (selector) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      return exit.left < box.right && box.left < exit.right && exit.top < box.bottom && box.top < exit.bottom;
    };
    return ['.workspace-role', '.workspace-invitation-inbox', '#tavelo-main-content'].filter(meets);
  });
  await page.screenshot({ path: join(artifacts, 'e2e-look-workspace-focus-mode.png') });
  await page.click('.focus-mode-exit');
  await page.waitForSelector('.focus-mode-exit', { hidden: true });
  assert.deepEqual(overlap, []);
});

async function clickButton(text) {
  await until(`the button "${text}"`, () => app.page.evaluate((wanted) => {
    const button = [...document.querySelectorAll('button')].find((candidate) => candidate.textContent.trim() === wanted && !candidate.disabled);
    button?.click();
    return Boolean(button);
  }, text));
}

test('at 1024x700 the dock keeps settings and help in view, the task board fits and the dialogs draw their fields in the product style', async () => {
  const { page } = app;
  const SMALL = { width: 1024, height: 700 };
  const inView = (selector) => page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    return box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
  });
  const faults = [];
  try {
    await windowSize(SMALL);
    await usePersonal(app.page);
    await setTheme(page, 'light');
    for (const mode of ['personal', 'workspace']) {
      if (mode === 'workspace') await selectWorkspace(app, WORKSPACE);
      if (await page.$eval('.product-dock', (dock) => dock.scrollHeight > dock.clientHeight + 1)) faults.push(`${mode}: the dock scrolls`);
      for (const utility of ['.dock-settings', '.dock-help']) {
        if (!(await inView(utility))) faults.push(`${mode}: ${utility} is cut`);
      }
    }
    await openArea(page, 'tasks');
    const board = await page.evaluate(() => {
      const element = document.querySelector('.workspace-task-board');
      return element ? element.getBoundingClientRect().right - window.innerWidth : null;
    });
    if (board === null || board > 1) faults.push(`tasks: the board ends ${board} px past the window`);
    await page.screenshot({ path: join(artifacts, 'e2e-look-small-tasks.png') });

    await openArea(page, 'meetings');
    await clickButton('Termin planen');
    await page.waitForSelector('.workspace-meetings__schedule', { visible: true });
    await page.select('.workspace-meetings__recurrence select', 'weekly');
    await settled(page);
    const schedule = await measure(null, '.workspace-meetings__schedule');
    for (const control of schedule.engineDrawn) faults.push(`Termin planen: engine-drawn ${control}`);
    const recurrence = await page.$eval('.workspace-meetings__recurrence', (element) => getComputedStyle(element).display);
    if (recurrence !== 'grid') faults.push(`Termin planen: the recurrence block is laid out as ${recurrence}`);
    await page.screenshot({ path: join(artifacts, 'e2e-look-small-schedule-meeting.png') });
    await page.keyboard.press('Escape');
    await page.waitForSelector('.workspace-meetings__schedule', { hidden: true });

    await usePersonal(app.page);
    await openPersonal(page, PERSONAL[0]);
    await clickButton('Neue Unterhaltung');
    await page.waitForSelector('.new-conversation-modal', { visible: true });
    await settled(page);
    const dialog = await measure(null, '.new-conversation-modal');
    for (const control of dialog.engineDrawn) faults.push(`Neue Unterhaltung: engine-drawn ${control}`);
    const fields = await page.$$eval('.new-conversation-modal .field', (labels) => labels.map((label) => getComputedStyle(label).display));
    for (const display of fields) if (display !== 'grid') faults.push(`Neue Unterhaltung: a field is laid out as ${display}`);
    await page.screenshot({ path: join(artifacts, 'e2e-look-small-new-conversation.png') });
    await page.keyboard.press('Escape');
  } finally {
    await windowSize(WIDE);
  }
  assert.deepEqual(faults, []);
});

test('a narrow window reaches the conversation list from the list button and keeps settings and help in the dock', async () => {
  const { page } = app;
  try {
    await windowSize({ width: 800, height: 700 });
    await usePersonal(app.page);
    await openPersonal(page, PERSONAL[0]);
    const railShown = () => page.$eval('.secondary-rail', (rail) => rail.getClientRects().length > 0);
    assert.equal(await railShown(), false);
    await page.click('.surface-grid__rail-toggle');
    await until('the conversation list over the pane', railShown);
    const reachable = await page.evaluate(() => {
      const button = [...document.querySelectorAll('.secondary-rail button')].find((candidate) => candidate.textContent.trim() === 'Neue Unterhaltung');
      if (!button) return false;
      const box = button.getBoundingClientRect();
      return button.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
    });
    await page.screenshot({ path: join(artifacts, 'e2e-look-narrow-conversation-list.png') });
    assert.equal(reachable, true, '"Neue Unterhaltung" is not reachable over the pane');
    for (const utility of ['.dock-settings', '.dock-help']) {
      assert.equal(await page.$eval(utility, (element) => element.getClientRects().length > 0), true, `${utility} is hidden`);
    }
    // The list's own controls keep it open; choosing a conversation takes it away.
    const railButton = (name) => page.evaluateHandle((wanted) =>
      [...document.querySelectorAll('.secondary-rail button')].find((button) => button.textContent.trim() === wanted), name);
    for (const name of ['Ungelesen', 'Online', 'Archiv', 'Alle', 'Chats aktualisieren']) {
      await (await railButton(name)).click();
      await settled(page);
      assert.equal(await railShown(), true, `"${name}" took the list away`);
    }
    await page.click('.secondary-rail .conversation-row');
    await until('the list laid away after a choice', async () => !(await railShown()));

    // By keyboard: the list button opens it, Escape closes it and focus is back on the button.
    await page.focus('.surface-grid__rail-toggle');
    await page.keyboard.press('Enter');
    await until('the list over the pane again', railShown);
    await page.focus('.secondary-rail .conversation-filter');
    await page.keyboard.press('Space');
    await settled(page);
    assert.equal(await railShown(), true, 'a filter chosen by keyboard took the list away');
    await page.keyboard.press('Escape');
    await until('the list laid away on Escape', async () => !(await railShown()));
    assert.equal(await page.evaluate(() => document.activeElement?.classList.contains('surface-grid__rail-toggle')), true,
      `focus is on ${await page.evaluate(() => document.activeElement?.outerHTML.slice(0, 80))}`);
  } finally {
    await windowSize(WIDE);
  }
});

test('at 600 px the dock stays inside the window with every tool in reach, and the areas scroll beside them', async () => {
  const { page } = app;
  try {
    for (const width of [600, 420]) {
      await windowSize({ width, height: 700 });
      await settled(page);
      const outside = await page.evaluate(() => [...document.querySelectorAll('.product-dock__utility button, .product-dock__utility select')]
        .filter((control) => {
          const box = control.getBoundingClientRect();
          const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
          return box.left < 0 || box.right > window.innerWidth || box.bottom > window.innerHeight || !control.contains(hit);
        })
        .map((control) => control.getAttribute('aria-label') ?? control.className));
      await page.screenshot({ path: join(artifacts, `e2e-look-dock-${width}.png`) });
      assert.deepEqual(outside, [], `tools out of reach at ${width} px`);
      // The last area button comes into view by scrolling the dock, clear of the tools.
      const last = await page.evaluate(() => {
        const dock = document.querySelector('.product-dock');
        dock.scrollLeft = dock.scrollWidth;
        const items = [...dock.querySelectorAll('.dock-item')];
        const item = items[items.length - 1];
        const box = item.getBoundingClientRect();
        return item.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
      });
      assert.equal(last, true, `the last area is not reachable at ${width} px`);
    }
  } finally {
    await windowSize(WIDE);
  }
});
