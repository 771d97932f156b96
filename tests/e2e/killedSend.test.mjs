// End to end: a message the window shows as sending or failed is still there, once, after the
// program is killed (SIGKILL) right then and started again, in the personal outbox and in the
// workspace channel's send queue; sent from there it reaches the service once. Run by
// scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';

import { until } from '../support/harness.mjs';
import { CHANNEL, WORKSPACE, openGeneral } from './generalChannel.mjs';
import { selectWorkspace, service, startInConversation, testHome } from './localProgram.mjs';

const CONVERSATION = 'local-conversation-1';
const PERSONAL_SEND = `/api/mobile/messenger/conversations/${CONVERSATION}/messages`;
const CHANNEL_SEND = `/api/workspaces/v1/${WORKSPACE}/channels/${CHANNEL}/messages`;
const { env } = testHome('tavelo-e2e-killed-send-');
let session;
let app;

before(async () => {
  session = await startInConversation(env, 'killed-send');
  ({ app } = session);
});

after(() => session?.stop());

const rowsWith = (selector, text) =>
  app.page.$$eval(selector, (rows, wanted) => rows.filter((row) => row.textContent.includes(wanted)).map((row) => row.textContent), text);

// Kills the program at once and starts it again; the stored session signs it in.
async function killAndRestart() {
  assert.equal((await session.restart(['SIGKILL'])).signal, 'SIGKILL');
  ({ app } = session);
}

// `status`: the send fails with it at once; without, it stays on its way until the kill.
const hold = (path, status) => service('POST', '/__local/holds', { method: 'POST', path, ...(status ? { status } : {}) });
// The request held across the kill never reaches the service.
const release = (path) => service('POST', '/__local/holds/release', { method: 'POST', path, status: 503 });

const storedPersonal = async (text) =>
  (await service('GET', '/__local/state')).body.messages[CONVERSATION].filter((m) => m.messageText === text).length;
const storedInChannel = async (text) => {
  const { body } = await service('GET', '/__local/state');
  const workspace = body.workspaceSample.workspaces.find((entry) => entry.summary.workspaceId === WORKSPACE);
  return workspace.messages[CHANNEL].filter((m) => m.text === text).length;
};

for (const [moment, status, shown] of [
  ['sending', undefined, 'Wird gesendet …'],
  ['failed', 500, 'Wiederholen'],
]) {
  test(`a personal message shown as ${moment} survives a kill at that moment and is sent once`, async () => {
    const text = `Vor dem Absturz (${moment}) ${Date.now()}`;
    await hold(PERSONAL_SEND, status);
    await app.page.type('textarea[aria-label="Nachricht"]', text);
    await app.page.click('button[aria-label="Nachricht senden"]');
    await until(`the message shown as ${moment}`, async () => (await rowsWith('[data-message-id]', text)).some((row) => row.includes(shown)), 15000, 5);
    await killAndRestart();
    await release(PERSONAL_SEND);
    await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
    // What was on its way when the program died waits for the user as failed.
    await until('the kept message', async () => (await rowsWith('[data-message-id]', text)).length === 1, 15000);
    assert.equal(await storedPersonal(text), 0);
    await until('its retry', () => app.page.evaluate((wanted) => {
      const row = [...document.querySelectorAll('[data-message-id]')].find((r) => r.textContent.includes(wanted));
      const retry = [...(row?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === 'Wiederholen');
      retry?.click();
      return Boolean(retry);
    }, text), 10000);
    await until('the message on the service', async () => (await storedPersonal(text)) === 1, 15000);
    await until('the message sent, listed once', async () => {
      const rows = await rowsWith('[data-message-id]', text);
      return rows.length === 1 && !rows[0].includes('Wiederholen') && !rows[0].includes('Wird gesendet');
    }, 15000);
  });
}

for (const [moment, status, shown] of [
  ['queued', undefined, 'Wartet auf Verbindung'],
  ['failed', 500, 'Der Dienst antwortet gerade nicht.'],
]) {
  test(`a channel message shown as ${moment} survives a kill at that moment and is delivered once`, async () => {
    const text = `Im Channel vor dem Absturz (${moment}) ${Date.now()}`;
    await selectWorkspace(app, WORKSPACE);
    await openGeneral(app.page);
    await hold(CHANNEL_SEND, status);
    await app.page.type('.workspace-composer textarea', text);
    await app.page.click('.workspace-composer button[type="submit"]');
    await until(`the message shown as ${moment}`, async () => (await rowsWith('.workspace-message--queued', text)).some((row) => row.includes(shown)), 15000, 5);
    await killAndRestart();
    await release(CHANNEL_SEND);
    await selectWorkspace(app, WORKSPACE);
    await openGeneral(app.page);
    await until('the message delivered from the kept queue', async () => (await storedInChannel(text)) === 1, 30000);
    await until('the message listed once, no longer queued', async () =>
      (await rowsWith('.workspace-message[data-message-id]', text)).length === 1 && (await rowsWith('.workspace-message--queued', text)).length === 0, 30000);
    // No second delivery follows.
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(await storedInChannel(text), 1);
  });
}
