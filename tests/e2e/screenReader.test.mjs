// End to end: the window as a screen reader reads it over AT-SPI, the way Orca does
// (screenReader.py, with pyatspi). The desktop's screen reader is switched on only after the
// program started and signed in, as Super+Alt+S or a later Orca does; from then on the page's
// document has children, the message field is an editable text named "Nachricht", Tab gives
// focus events with role and name, and a message arriving in the open conversation and one sent
// each show a notification named by its text, which Orca speaks as it appears. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { until } from '../support/harness.mjs';
import { Program, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const { env } = testHome('tavelo-e2e-reader-');
const reader = fileURLToPath(new URL('./screenReader.py', import.meta.url));
const FIELD = 'textarea[aria-label="Nachricht"]';
let stopService;
let app;
let switchedOn = false;

const python = (...args) => execFileSync('/usr/bin/python3', [reader, ...args], { env, encoding: 'utf8', timeout: 60000 });
const readTree = () => JSON.parse(python('tree', String(app.proc.pid)));
const focusedOn = (event) => event.type.startsWith('object:state-changed:focused') && event.detail === 1;

const untilHeard = (heard, what, enough) =>
  until(what, enough, 30000, 200).catch((error) => {
    throw new Error(`${error.message}; heard ${JSON.stringify(heard())}`);
  });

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
    for (const id of execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid)], { env, encoding: 'utf8' }).split(/\s+/).filter(Boolean)) {
      execFileSync('xdotool', ['windowfocus', '--sync', id], { env });
    }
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
  stopService = await startLocalService(env, 'screen-reader');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
});

after(async () => {
  // The session's other test files start without a screen reader.
  if (switchedOn) python('switch', 'off');
  await app?.stop();
  await stopService?.();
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
