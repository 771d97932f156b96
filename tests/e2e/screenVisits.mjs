// Walking the window's screens the way a user does, shared by the real-window tests that visit
// every personal screen and every workspace area.
import { until } from '../support/harness.mjs';
import { selectWorkspace } from './localProgram.mjs';

export const PERSONAL = [
  { name: 'chats', open: '.dock-item[data-section="chats"]' },
  { name: 'account', open: '.dock-item[data-section="account"]', ready: '.account-rail' },
  { name: 'channels', open: '.dock-item[data-section="channels"]' },
  { name: 'library', open: '.dock-item[data-section="library"]', ready: '.media-card' },
  { name: 'workspaces', open: '.dock-item[data-section="workspaces"]', ready: '.workspace-create-page' },
  { name: 'help', open: '.dock-help', ready: '.help-view' },
];
export const AREAS = ['chats', 'channels', 'files', 'tasks', 'meetings', 'calendar', 'teams', 'activity', 'admin'];

// Waits until the page has not changed for a moment (loads and their renders are done); a page
// that keeps changing is measured anyway after the bound.
export function settled(page) {
  return page.evaluate(() => new Promise((resolve) => {
    let quietSince = performance.now();
    const observer = new MutationObserver(() => { quietSince = performance.now(); });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const started = performance.now();
    const check = () => {
      const now = performance.now();
      if (now - quietSince > 700 || now - started > 8000) {
        observer.disconnect();
        resolve();
      } else setTimeout(check, 100);
    };
    check();
  }));
}

export async function setTheme(page, theme) {
  if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.click('.theme-toggle');
  await until(`the ${theme} theme`, () => page.evaluate((wanted) => document.documentElement.dataset.theme === wanted, theme));
}

export async function usePersonal(page) {
  if (await page.$('.workspace-root[data-workspace-id]')) {
    await page.select('select.context-switcher', 'personal');
    await page.waitForSelector('.workspace-root[data-workspace-id]', { hidden: true, timeout: 30000 });
  }
}

export async function openPersonal(page, screen) {
  await page.click(screen.open);
  await page.waitForSelector(
    screen.ready ?? '#tavelo-main-content > :not(.workspace-invitation-inbox):not(.app-area-loading)', { timeout: 30000 });
  await settled(page);
}

export async function openArea(page, area) {
  if (area === 'notifications') await page.click('.notification-dock-button');
  else await page.click(`.dock-item[data-section="${area}"]`);
  await page.waitForSelector(`.workspace-root[data-area="${area}"] .workspace-root__content[aria-busy="false"]`, { timeout: 30000 });
  await until(`the ${area} area to load`, () => page.evaluate(() =>
    !document.querySelector('.workspace-root__content > .workspace-empty[role="status"]')));
  await settled(page);
}

// Visits every personal screen, then every area of the workspace, in light and then in dark,
// and hands each, once settled, to `look` with its theme, its kind and its name.
export async function forEveryScreen(app, workspaceId, look) {
  for (const theme of ['light', 'dark']) {
    await usePersonal(app.page);
    await setTheme(app.page, theme);
    for (const screen of PERSONAL) {
      await openPersonal(app.page, screen);
      await look({ theme, personal: true, name: screen.name });
    }
    await selectWorkspace(app, workspaceId);
    for (const area of [...AREAS, 'notifications']) {
      await openArea(app.page, area);
      await look({ theme, personal: false, name: area });
    }
  }
}
