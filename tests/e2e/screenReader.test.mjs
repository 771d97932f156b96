// End to end: the window as a screen reader reads it over AT-SPI, the way Orca does
// (screenReader.py, with pyatspi). The desktop's screen reader is switched on only after the
// program started and signed in, as Super+Alt+S or a later Orca does; from then on the page's
// document has children, the message field is an editable text named "Nachricht", Tab gives
// focus events with role and name, once the page's confirm is answered a focus event names the
// control focus went back to, and a message arriving in the open conversation and one sent
// each show a notification named by its text, which Orca speaks as it appears. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { until } from '../support/harness.mjs';
import { service, startInConversation, testHome } from './localProgram.mjs';

const { env } = testHome('tavelo-e2e-reader-');
const reader = fileURLToPath(new URL('./screenReader.py', import.meta.url));
const FIELD = 'textarea[aria-label="Nachricht"]';
let session;
let app;
let switchedOn = false;

const python = (...args) => execFileSync('/usr/bin/python3', [reader, ...args], { env, encoding: 'utf8', timeout: 60000 });
const readTree = () => JSON.parse(python('tree', String(app.proc.pid)));
const focusedOn = (event) => event.type.startsWith('object:state-changed:focused') && event.detail === 1;

const untilHeard = (heard, what, enough) =>
  until(what, enough, 30000, 200).catch((error) => {
    throw new Error(`${error.message}; heard ${JSON.stringify(heard())}`);
  });

const visibleWindows = () => {
  try {
    return execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid)], { env, encoding: 'utf8' })
      .split(/\s+/).filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
};
const giveKeyboard = (windows) => {
  for (const id of windows) execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
};

// Listens to the program's focus and showing events, as {type, detail, role, name}, while
// `steps(heard)` runs; `heard()` gives those so far. A listener reaches the program a moment
// after it registers: focus going to the message field, until that is heard, bridges it.
async function listening(steps) {
  const listener = spawn('/usr/bin/python3', [reader, 'listen', String(app.proc.pid)], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => listener.on('exit', resolve));
  let output = '';
  listener.stdout.setEncoding('utf8');
  listener.stdout.on('data', (chunk) => { output += chunk; });
  const heard = () => output.split('\n').slice(1).filter(Boolean).map((line) => JSON.parse(line));
  try {
    await until('the listener', () => output.startsWith('ready\n'), 30000);
    // The engine reports focus only in a window that has the keyboard.
    giveKeyboard(visibleWindows());
    await untilHeard(heard, 'a focus event', async () => {
      await app.page.evaluate(() => document.activeElement?.blur());
      await app.page.focus(FIELD);
      return until('the field\'s focus event', () => heard().some((event) => focusedOn(event) && event.name === 'Nachricht'), 1000);
    });
    return await steps(heard);
  } finally {
    listener.kill('SIGTERM');
    await exited;
  }
}

before(async () => {
  session = await startInConversation(env, 'screen-reader');
  ({ app } = session);
});

after(async () => {
  // The session's other test files start without a screen reader.
  if (switchedOn) python('switch', 'off');
  await session?.stop();
});

test('a screen reader switched on after the start finds the page, its message field named', async () => {
  const before = readTree();
  // Without a screen reader the engine builds no tree.
  assert.ok(!(before.children > 0), JSON.stringify(before));
  python('switch', 'on');
  switchedOn = true;
  const tree = await until('the page in the accessibility tree', () => {
    const read = readTree();
    return read.children > 0 && read.fields?.some((field) => field.name === 'Nachricht') && read;
  }, 60000, 500);
  assert.ok(tree.nodes > 50, `${tree.nodes} nodes`);
  const field = tree.fields.find((candidate) => candidate.name === 'Nachricht');
  assert.ok(['text', 'entry'].includes(field.role), field.role);
  assert.equal(field.editable, true);
});

test('Tab gives focus events that name the control and its role', async () => {
  const tabbed = await listening(async (heard) => {
    const before = heard().length;
    // The field's next two stops: the composer's own buttons.
    for (let i = 0; i < 2; i += 1) await app.page.keyboard.press('Tab');
    await untilHeard(heard, 'two focus events', () => heard().slice(before).filter(focusedOn).length >= 2);
    return heard().slice(before).filter(focusedOn);
  });
  for (const event of tabbed) {
    assert.ok(event.role && event.role !== 'unknown', JSON.stringify(event));
    assert.ok(event.name.trim() !== '', JSON.stringify(event));
  }
});

// The page's confirm is the window's own dialog: its buttons take focus, and once it is
// answered a screen reader hears which control of the page has focus again, not just the view.
test('after the page\'s confirm is answered, a focus event names the control focus went back to', async () => {
  const heardAfter = await listening(async (heard) => {
    const windows = visibleWindows();
    await app.page.evaluate(() => {
      window.__confirmed = undefined;
      setTimeout(() => { window.__confirmed = window.confirm('Unterhaltung wirklich löschen?'); }, 0);
    });
    const dialog = await until('the confirm dialog', () => visibleWindows().find((id) => !windows.includes(id)), 30000, 200);
    giveKeyboard([dialog]);
    await untilHeard(heard, 'the dialog\'s button in focus', () => heard().some((event) => focusedOn(event) && event.role === 'push button'));
    const closing = heard().length;
    execFileSync('xdotool', ['key', 'Escape'], { env });
    assert.equal(await until('the page\'s answer', () => app.page.evaluate(() => window.__confirmed === false)), true);
    assert.equal(await app.page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Nachricht');
    // As a window manager does when a window's dialog closes (Xvfb has none).
    giveKeyboard(windows);
    await untilHeard(heard, 'focus back on the field', () => heard().slice(closing).some((event) => focusedOn(event) && event.name === 'Nachricht'));
    return heard().slice(closing).filter(focusedOn);
  });
  const field = heardAfter.find((event) => event.name === 'Nachricht');
  assert.ok(['text', 'entry'].includes(field.role), JSON.stringify(heardAfter));
  // Nothing after it takes the screen reader elsewhere.
  assert.equal(heardAfter.at(-1).name, 'Nachricht', JSON.stringify(heardAfter));
});

const notifications = (heard) =>
  heard.filter((event) => event.type.startsWith('object:state-changed:showing') && event.detail === 1 && event.role === 'notification');

test('a message arriving in the open conversation, and one sent, are shown as notifications named by their text', async () => {
  const spoken = await listening(async (heard) => {
    const { status } = await service('POST', '/__local/conversations/local-conversation-1/incoming', { messageText: 'Bist du schon da?' });
    assert.equal(status, 200);
    await until('the arrived message', () => app.page.evaluate(() => document.body.textContent.includes('Bist du schon da?')), 30000);
    await app.page.keyboard.type('Gleich');
    await app.page.click('button[aria-label="Nachricht senden"]');
    await untilHeard(heard, 'two notifications', () => notifications(heard()).length >= 2);
    return notifications(heard()).map((event) => event.name);
  });
  assert.ok(spoken.some((name) => /^.+: Bist du schon da\?$/.test(name)), JSON.stringify(spoken));
  assert.ok(spoken.includes('Nachricht gesendet.'), JSON.stringify(spoken));
});
