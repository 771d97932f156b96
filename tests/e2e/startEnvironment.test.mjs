// End to end: the program changes its environment only while it runs alone. Every start of the
// end-to-end tests runs under an interposer (tests/support/environment_guard.c) that aborts the
// program at a setenv, putenv or unsetenv that changes the environment once a second thread
// exists (glibc may free the environment's array under another thread's getenv); here the
// program starts with the screen reader on from the start, with a launcher's activation token
// and startup id and the real keyring: to the signed-in conversation, and again as a restart
// that finds the stored session. The launcher's startup feedback still ends once the window is
// shown. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

import { until } from '../support/harness.mjs';
import { startInConversation, testHome } from './localProgram.mjs';

const reader = fileURLToPath(new URL('./screenReader.py', import.meta.url));
const startupMessages = fileURLToPath(new URL('./startupMessages.py', import.meta.url));
const STARTUP_ID = 'tavelo-launcher-1_TIME42';
const { env } = testHome('tavelo-e2e-start-env-');
let session;
let switchedOn = false;

const python = (...args) => execFileSync('/usr/bin/python3', [reader, ...args], { env, encoding: 'utf8', timeout: 60000 });

before(async () => {
  // What a launcher hands over, which the program and Qt take out of the environment.
  Object.assign(env, { XDG_ACTIVATION_TOKEN: 'launcher-token-1', DESKTOP_STARTUP_ID: STARTUP_ID });
  python('switch', 'on');
  switchedOn = true;
});

after(async () => {
  await session?.stop();
  // The session's other test files start without a screen reader.
  if (switchedOn) python('switch', 'off');
});

// Listens for the X11 startup notification messages a launcher hears; `heard()` gives them.
async function listenForStartupMessages() {
  const listener = spawn('/usr/bin/python3', [startupMessages], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  listener.stdout.setEncoding('utf8');
  listener.stdout.on('data', (chunk) => { output += chunk; });
  await until('the listener', () => output.startsWith('ready\n'), 30000);
  return { heard: () => output.split('\n').slice(1).filter(Boolean), stop: () => listener.kill('SIGTERM') };
}

test('under the environment guard the program signs in, starts again on its stored session and reads to a screen reader', async () => {
  const launcher = await listenForStartupMessages();
  try {
    session = await startInConversation(env, 'start-environment');
    // The launcher's feedback ends once the window is shown.
    await until('the startup id removed', () => launcher.heard().includes(`remove: ID=${STARTUP_ID}`), 10000)
      .catch((error) => { throw new Error(`${error.message}; heard ${JSON.stringify(launcher.heard())}`); });
  } finally {
    launcher.stop();
  }

  // A restart of the program's own, on the session the keyring keeps.
  env.TAVELO_RESTARTED = '1';
  const ended = await session.restart();
  delete env.TAVELO_RESTARTED;
  assert.deepEqual(ended, { code: 0, signal: null }, session.app.log);
  await session.app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
  const tree = await until('the page in the accessibility tree', () => {
    const read = JSON.parse(python('tree', String(session.app.proc.pid)));
    return read.children > 0 && read;
  }, 60000, 500);
  assert.ok(tree.fields.some((field) => field.name === 'Nachricht'), JSON.stringify(tree.fields));
  assert.equal(session.app.proc.exitCode, null, session.app.log);
});
