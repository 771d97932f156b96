// End to end: what the window draws for the page besides the page itself speaks the
// interface's language. The page's confirm and prompt are the window's dialogs, titled
// "Tavelo", with their buttons in the interface's language (read from the program's
// accessibility tree, answered by keyboard); the engine's field messages and date-time fields
// follow the language stored by the last run, and after a change the page words field messages
// itself until the next start. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { until } from '../support/harness.mjs';
import { Program, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';
import { openArea, usePersonal } from './screenVisits.mjs';

const { env } = testHome('tavelo-e2e-dialogs-');
// Qt joins the accessibility tree only when asked to; nothing else changes.
env.QT_LINUX_ACCESSIBILITY_ALWAYS_ON = '1';
const dialogsScript = fileURLToPath(new URL('./nativeDialogs.py', import.meta.url));
let stopService;
let app;

before(async () => {
  stopService = await startLocalService(env, 'page-dialogs');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

const openDialogs = () =>
  JSON.parse(execFileSync('/usr/bin/python3', [dialogsScript, String(app.proc.pid)], { env, encoding: 'utf8' }));

// Opens the page's dialog, reads it, answers it with the keys and returns what it showed and
// what the page got.
async function answerDialog(open, keys) {
  await app.page.evaluate((kind, message) => {
    window.__dialogAnswer = undefined;
    setTimeout(() => {
      window.__dialogAnswer = { value: kind === 'prompt' ? window.prompt(message, 'Neu') : window.confirm(message) };
    }, 0);
  }, open.kind, open.message);
  const [dialog] = await until(`the ${open.kind} dialog with its buttons`, () => {
    const found = openDialogs();
    return found.length === 1 && found[0].buttons.length > 0 && found;
  }, 40000, 300);  // the accessibility tree answers slowly on a loaded two-core machine
  execFileSync('xdotool', ['windowfocus', '--sync', String(dialog.id)], { env });
  for (const key of keys) {
    if (key.type) execFileSync('xdotool', ['type', '--delay', '20', key.type], { env });
    else execFileSync('xdotool', ['key', key], { env });
  }
  const answer = await until('the page\'s answer', () => app.page.evaluate(() => window.__dialogAnswer));
  return { title: dialog.title, buttons: dialog.buttons, answer: answer.value };
}

// A required field's message and a date-time field's text as the engine draws them.
async function fieldTexts() {
  const message = await app.page.evaluate(() => {
    document.querySelector('#dialogs-probe')?.remove();
    const form = document.createElement('form');
    form.id = 'dialogs-probe';
    form.innerHTML = '<input required><input type="datetime-local" value="2026-12-17T01:55">';
    document.body.appendChild(form);
    form.reportValidity();
    return form.elements[0].validationMessage;
  });
  const cdp = await app.page.createCDPSession();
  const { root } = await cdp.send('DOM.getDocument', { depth: -1, pierce: true });
  await cdp.detach();
  let date = '';
  const walk = (node, inside) => {
    const here = inside || (node.nodeName === 'INPUT' && (node.attributes ?? []).includes('datetime-local'));
    if (here && node.nodeType === 3) date += node.nodeValue;
    for (const child of [...(node.children ?? []), ...(node.shadowRoots ?? [])]) walk(child, here);
  };
  walk(root, false);
  // ICU puts a narrow no-break space before AM.
  return { message, date: date.replace(/\s/gu, ' ') };
}

const CASES = {
  de: { buttons: ['Abbrechen', 'OK'], message: 'Fülle dieses Feld aus.', date: '17.12.2026, 01:55' },
  en: { buttons: ['Cancel', 'OK'], message: 'Please fill out this field.', date: '12/17/2026, 01:55 AM' },
};

// The rename prompt is the window's own dialog: it takes focus from the page, and the button
// waits while the rename runs; focus comes back to it afterwards.
test('after the Umbenennen prompt is answered, focus is back on the file\'s Umbenennen', async () => {
  const { page } = app;
  await selectWorkspace(app, 'ws-local-nordlicht');
  await openArea(page, 'files');
  await page.waitForSelector('.workspace-file-card__name', { timeout: 30000 });
  const rename = () => page.evaluateHandle(() => {
    const card = [...document.querySelectorAll('.workspace-file-card')]
      .find((entry) => entry.querySelector('.workspace-file-card__name')?.textContent === 'Willkommen.txt');
    return [...(card?.querySelectorAll('button') ?? [])].find((button) => button.textContent === 'Umbenennen');
  });
  // Pressed as by keyboard; the prompt then holds the page until it is answered.
  await (await rename()).evaluate((button) => {
    button.focus();
    setTimeout(() => button.click(), 0);
  });
  const [dialog] = await until('the rename prompt', () => {
    const found = openDialogs();
    return found.length === 1 && found[0].buttons.length > 0 && found;
  }, 40000, 300);  // the accessibility tree answers slowly on a loaded two-core machine
  execFileSync('xdotool', ['windowfocus', '--sync', String(dialog.id)], { env });
  execFileSync('xdotool', ['key', 'ctrl+a'], { env });
  // ASCII only: xdotool types other letters by remapping a key for each, a step that can go wrong.
  execFileSync('xdotool', ['type', '--delay', '20', 'Begruessung.txt'], { env });
  execFileSync('xdotool', ['key', 'Return'], { env });
  const names = () => page.evaluate(() => [...document.querySelectorAll('.workspace-file-card__name')].map((name) => name.textContent));
  await until('the renamed file', async () => {
    const seen = await names();
    if (!seen.includes('Begruessung.txt')) throw new Error(`the files are ${JSON.stringify(seen)}`);
    return true;
  }, 15000);
  await until('focus on its Umbenennen', () => page.evaluate(() => {
    const active = document.activeElement;
    return active?.textContent === 'Umbenennen' && active.closest('.workspace-file-card')?.textContent.includes('Begruessung.txt');
  }), 10000);
  await usePersonal(page);
});

test('the page\'s confirm and prompt are the window\'s dialogs in the interface\'s language, and so are the engine\'s field texts', async () => {
  assert.deepEqual(await fieldTexts(), { message: CASES.de.message, date: CASES.de.date });

  const refused = await answerDialog({ kind: 'confirm', message: 'Ordner wirklich löschen?' }, ['Escape']);
  assert.deepEqual(refused, { title: 'Tavelo', buttons: CASES.de.buttons, answer: false });
  const named = await answerDialog({ kind: 'prompt', message: 'Name des Ordners' }, ['ctrl+a', { type: 'Bilder' }, 'Return']);
  assert.deepEqual(named, { title: 'Tavelo', buttons: CASES.de.buttons, answer: 'Bilder' });

  // English from the dock: the dialogs at once; the engine still speaks German, so the page
  // words the field message itself.
  await app.page.select('select.language-select', 'en');
  await until('the English interface', () => app.page.evaluate(() => document.documentElement.lang === 'en'));
  const confirmed = await answerDialog({ kind: 'confirm', message: 'Delete the folder?' }, ['Return']);
  assert.deepEqual(confirmed, { title: 'Tavelo', buttons: CASES.en.buttons, answer: true });
  assert.equal((await fieldTexts()).message, CASES.en.message);

  // The next start's engine speaks English: its own messages and the date-time field.
  await app.stop();
  app = new Program(env);
  await app.start();
  await until('the English interface after the restart', () => app.page.evaluate(() => document.documentElement.lang === 'en'));
  assert.deepEqual(await fieldTexts(), { message: CASES.en.message, date: CASES.en.date });
  const cancelled = await answerDialog({ kind: 'prompt', message: 'Folder name' }, ['Escape']);
  assert.deepEqual(cancelled, { title: 'Tavelo', buttons: CASES.en.buttons, answer: null });
});
