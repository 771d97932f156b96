// End to end: answers the service should never send, on the conversation list, one
// conversation and the workspace list: a web page with status 200, JSON cut in half, a byte
// that is no UTF-8, a text of 5 MB, an array nested 100,000 deep and a list of 48 MB. The
// program stays up, the window names the failure in its language, what it showed stays, and a
// long text leaves the window answering. One program for the whole file. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { until } from '../support/harness.mjs';
import { Program, service, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const LIST = '/api/mobile/messenger/conversations';
const OPEN = 'local-conversation-1';
const ONE = `${LIST}/${OPEN}`;
const WORKSPACES = '/api/workspaces/v1';
const UNREADABLE = 'Der Tavelo-Dienst hat eine Antwort geschickt, die nicht gelesen werden kann.';
const TOO_LARGE = 'Die Antwort des Tavelo-Dienstes ist zu groß und wurde nicht gelesen.';
const REPLACED = '\uFFFD';

const { env } = testHome('tavelo-e2e-bad-answers-');
let stopService;
let app;

const page = () => app.page;
const alive = () => app.proc.exitCode === null && app.proc.signalCode === null;
const texts = (selector) => page().$$eval(selector, (nodes) => nodes.map((node) => node.textContent));
const railNames = () => texts('.conversation-row__name');
const switcher = () => texts('select.context-switcher option');
const syncTone = () => page().$eval('.app-titlebar__status', (status) => status.dataset.syncTone);
const formErrors = () => texts('.form-error');

// Sets the answer and waits until the window has asked for it `reads` times after `ask`.
async function answered(path, answer, ask, options = {}) {
  const { body } = await service('POST', '/__local/answers', { method: 'GET', path, answer, ...options });
  assert.ok(Array.isArray(body), JSON.stringify(body));
  const arrived = async () => (await service('GET', '/__local/answers')).body.find((a) => a.key === `GET ${path}`)?.arrived ?? 0;
  await ask();
  await until(`the window to ask ${path} for "${answer}"`, async () => (await arrived()) > 0, 30000, 200);
  assert.ok(alive(), `the program ended:\n${app.log.slice(-3000)}`);
}
const cleared = (path) => service('POST', '/__local/answers/clear', { method: 'GET', path });
// A window focus runs the open conversation's poll and the workspace list's.
const focusPolls = () => page().evaluate(() => window.dispatchEvent(new Event('focus')));
const clickButton = (text) =>
  page().evaluate((label) => {
    const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label || b.getAttribute('aria-label') === label);
    button.click();
  }, text);

before(async () => {
  stopService = await startLocalService(env, 'bad-answers');
  await service('POST', '/__local/reset');
  // The program's first read of the workspace list meets a web page.
  await service('POST', '/__local/answers', { method: 'GET', path: WORKSPACES, answer: 'html' });
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await page().waitForSelector(`[data-message-id="msg-3"]`, { timeout: 30000 });
  // A second conversation, to open the first one again.
  const { body: filled } = await service('GET', '/__local/state');
  const second = { ...filled.conversations[0], conversationId: 'local-conversation-2', counterpartDisplayName: 'Lea Sommer', unreadFromQuessam: 0 };
  await service('POST', '/__local/state', {
    conversations: [...filled.conversations, second],
    messages: { ...filled.messages, 'local-conversation-2': [{ messageId: 'msg-lea', isOutgoing: false, messageText: 'Hallo von Lea', sendTimestampUtc: new Date().toISOString(), senderPseudo: 'lea' }] },
  });
  await clickButton('Chats aktualisieren');
  await until('both conversations', async () => (await railNames()).length === 2);
  await clickButton('Informationen einblenden');
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

test('a workspace list that cannot be read is named above the window and keeps what the switcher showed', async () => {
  // The first read met the page: no workspace yet, and the window says why.
  const notice = () => page().$eval('.workspace-list-notice', (bar) => bar.textContent).catch(() => null);
  await until('the notice of the first read', async () => (await notice())?.includes(UNREADABLE));
  assert.match(await notice(), /^Die Workspaces konnten nicht geladen werden\. /);
  assert.ok(['partial', 'error'].includes(await syncTone()), await syncTone());

  await cleared(WORKSPACES);
  await focusPolls();
  await until('the workspaces', async () => (await switcher()).includes('Nordlicht Studio') && (await notice()) === null);
  const listed = await switcher();

  for (const answer of ['html', 'truncated', 'deep']) {
    await answered(WORKSPACES, answer, focusPolls);
    await until(`the notice for "${answer}"`, async () => (await notice())?.includes(UNREADABLE));
    assert.deepEqual(await switcher(), listed, answer);
    assert.ok(['partial', 'error'].includes(await syncTone()), `${answer}: ${await syncTone()}`);
  }

  // One byte costs one character of the name it is in (the service answers one workspace a page).
  await answered(WORKSPACES, 'ill-formed-byte', focusPolls, { field: 'name' });
  await until('the list read again', async () => (await notice()) === null);
  const names = await switcher();
  assert.equal(names.length, listed.length);
  assert.ok(names.includes('Nordlich\uFFFDt Studio'), names.join(' | '));

  // A name of 5 MB shows cut, and the window answers.
  await answered(WORKSPACES, 'long-text', focusPolls, { field: 'name' });
  await until('the long name', async () => (await switcher()).some((name) => name.startsWith('Ein sehr langer Text')));
  assert.ok(Math.max(...(await switcher()).map((name) => name.length)) <= 201);
  await clickButton('Informationen ausblenden');
  await page().waitForSelector('button[aria-label="Informationen einblenden"]');
  await clickButton('Informationen einblenden');
  await cleared(WORKSPACES);
});

test('a conversation list that cannot be read names its cause and keeps the rail; a bad byte or a long text costs only its own text', async () => {
  const names = await railNames();
  // A first read under another filter meets the answer: the rail keeps what it showed and the
  // inspector names the cause.
  for (const [answer, sentence, options] of [
    ['html', UNREADABLE],
    ['truncated', UNREADABLE],
    ['deep', UNREADABLE],
    ['long-text', TOO_LARGE, { field: 'counterpartDisplayName', length: 48_000_000 }],
  ]) {
    await answered(LIST, answer, () => clickButton('Online'), options);
    await until(`the cause of "${answer}"`, async () => (await formErrors()).some((text) => text.startsWith(sentence)));
    assert.deepEqual(await railNames(), names, answer);
    assert.ok(['partial', 'error'].includes(await syncTone()), `${answer}: ${await syncTone()}`);
    await cleared(LIST);
    await clickButton('Alle');
    await until('the list read again', async () => !(await formErrors()).some((text) => text.startsWith(sentence)));
  }

  await answered(LIST, 'ill-formed-byte', () => clickButton('Chats aktualisieren'), { field: 'counterpartDisplayName' });
  await until('the name with its spoilt character', async () => (await railNames()).some((name) => name.includes(REPLACED)));
  assert.equal((await railNames()).length, 2);

  await answered(LIST, 'long-text', () => clickButton('Chats aktualisieren'), { field: 'lastConversationInfo' });
  const previews = () => texts('.conversation-row__preview');
  await until('the long preview', async () => (await previews()).some((text) => text.startsWith('Ein sehr langer Text')));
  assert.ok(Math.max(...(await previews()).map((text) => text.length)) <= 201);
  // The window answers: the rail's search narrows the list.
  await page().type('.conversation-search', 'Lea');
  await until('the search', async () => (await railNames()).length === 1);
  await page().$eval('.conversation-search', (field) => {
    field.select();
  });
  await page().keyboard.press('Backspace');
  await cleared(LIST);
});

test('an open conversation keeps its messages when its answer cannot be read, and draws a text of 5 MB in parts', async () => {
  const rows = () => page().$$eval('[data-message-id]', (list) => list.map((row) => row.getAttribute('data-message-id')));
  await until('the open conversation', async () => (await rows()).includes('msg-3'));
  const shown = await rows();

  for (const answer of ['html', 'truncated', 'deep']) {
    await answered(ONE, answer, focusPolls);
    assert.deepEqual(await rows(), shown, answer);
  }
  // Opened again, its first read meets the deep answer: the inspector says so.
  const open = (name) => page().evaluate((text) => [...document.querySelectorAll('.conversation-row')].find((row) => row.textContent.includes(text)).click(), name);
  await open('Lea');
  await until('the other conversation', async () => (await rows()).includes('msg-lea'));
  await open('Jonas');
  await until('the cause in the inspector', async () => (await formErrors()).some((text) => text.startsWith(UNREADABLE)));
  await cleared(ONE);
  await focusPolls();
  await until('the messages again', async () => (await rows()).includes('msg-3'));

  await answered(ONE, 'ill-formed-byte', focusPolls, { field: 'messageText' });
  const bodies = () => texts('[data-message-id] .message-rich-text');
  await until('the spoilt character', async () => (await bodies()).some((text) => text.includes(REPLACED)));
  assert.deepEqual(await rows(), shown);

  await answered(ONE, 'long-text', focusPolls, { field: 'messageText' });
  await until('the long text', async () => (await bodies()).some((text) => text.startsWith('Ein sehr langer Text')));
  const longest = async () => Math.max(...(await bodies()).map((text) => text.length));
  assert.ok((await longest()) < 10_100, String(await longest()));
  // The window answers, and draws more at the reader's asking.
  await clickButton('… mehr anzeigen');
  await until('the next part', async () => (await longest()) > 19_000);
  assert.ok((await longest()) < 20_100);
  assert.deepEqual(await rows(), shown);
  await cleared(ONE);
});
