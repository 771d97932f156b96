// End to end: the workspace shell in the real window against the local service and its real
// XMPP server: the activity dashboard after selecting the sample workspace, a channel opened
// by a deep link that re-reads on a realtime event, and a queued channel message that outlives
// a reload of the page. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import { Program, artifacts, durableRecords, seen, service, selectWorkspace, signInFromLoginScreen, startLocalService, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const CHANNEL = 'ch-local-design';
const { env } = testHome('tavelo-e2e-shell-');
let stopService;
let app;

before(async () => {
  stopService = await startLocalService(env, 'workspace-shell');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
});

after(async () => {
  await app?.stop();
  await stopService?.();
});

const metrics = () => app.page.$$eval('[aria-label="Workspace-Status"] li', (items) => items.map((item) => item.textContent));

test('the activity dashboard shows the counts of the workspace it opened', async () => {
  await app.page.click('.dock-item[data-section="activity"]');
  await app.page.waitForSelector('.workspace-dashboard .workspace-automation', { timeout: 30000 });
  // The counts of the bootstrap and lists the service hands out, presence as last reported.
  const expected = async () => {
    const sample = (await service('GET', '/__local/state')).body.workspaceSample.workspaces
      .find((workspace) => workspace.summary.workspaceId === WORKSPACE);
    const online = sample.members.filter((member) => sample.presence[member.membershipId] === 'online').length;
    return [`${sample.members.length} Mitglieder`, `${online} online`, `${sample.channels.length} Channels`, `${sample.teams.length} Teams`];
  };
  let shown = [];
  await until('the metric strip', async () => JSON.stringify((shown = await metrics())) === JSON.stringify(await expected()), 30000)
    .catch((error) => assert.fail(`${error.message}: ${JSON.stringify(shown)}`));
  assert.equal(await app.text('.workspace-surface-header h1'), 'Aktivität');
  assert.equal(await app.text('.workspace-role'), 'Eigentümer');
  await app.page.screenshot({ path: join(artifacts, 'e2e-workspace-activity.png') });
  const log = await seen();
  assert.ok(log.includes(`PUT /api/workspaces/v1/${WORKSPACE}/activity/presence 200`), log.join(', '));
});

// A later launch hands its deep link to the running window and exits.
function launchWith(link) {
  return new Promise((resolve, reject) => {
    const proc = spawn(process.env.TAVELO_LOCAL_PROGRAM, [link], { env, stdio: 'ignore' });
    proc.on('error', reject);
    proc.on('exit', (code) => resolve(code));
  });
}

test('a new message event through the XMPP server makes the open channel re-read its messages', async () => {
  const general = 'ch-local-general';
  const messages = `GET /api/workspaces/v1/${WORKSPACE}/channels/${general}/messages 200`;
  await until('a workspace realtime session', async () => (await seen()).includes(`POST /api/workspaces/v1/${WORKSPACE}/realtime-session 200`));
  assert.equal(await launchWith(`tavelo://workspace/${WORKSPACE}/channels/${general}`), 0);
  await until('the linked channel to open', async () => (await seen()).includes(messages));
  // Connecting takes some tens of milliseconds; the push is only delivered once online.
  await new Promise((resolve) => setTimeout(resolve, 1500));
  await service('DELETE', '/__local/log');

  const event = (eventId, over = {}) => ({
    contract: 'tavelo-realtime/v1', eventId, type: 'message.created', workspaceId: WORKSPACE,
    channelId: general, messageId: 'msg-local-1', occurredAtUtc: new Date().toISOString(), ...over,
  });
  // Off the grammar (a typing event with a message id): dropped without a re-read.
  await service('POST', `/__local/realtime/workspaces/${WORKSPACE}/push`, { body: event('e2e-ws-0', { type: 'typing.changed' }) });
  const pushed = await service('POST', `/__local/realtime/workspaces/${WORKSPACE}/push`, { body: event('e2e-ws-1') });
  assert.equal(pushed.status, 200, JSON.stringify(pushed.body));
  await until('the re-read', async () => (await seen()).includes(messages), 5000);
  assert.equal((await seen()).filter((entry) => entry === messages).length, 1);
});

test('a queued channel message is delivered after the page reloads', async () => {
  const { page } = app;
  const userId = (await service('GET', '/__local/state')).body.account.userId;
  const key = `tavelo.workspace.offline.v1:${encodeURIComponent(userId)}:outbox`;
  // Staged as an earlier version's send queue kept it in local storage, waiting for its retry
  // time, so this page does not send it; the reloaded page takes it into its durable queue.
  await page.evaluate((outboxKey, entry) => localStorage.setItem(outboxKey, JSON.stringify([entry])), key, {
    clientRequestId: 'e2e-queued-1',
    workspaceId: WORKSPACE,
    channelId: CHANNEL,
    text: 'Aus der Warteschlange',
    parentMessageId: null,
    senderMembershipId: 'mem-local-owner',
    attachmentFileIds: [],
    createdAtUtc: new Date().toISOString(),
    attempts: 1,
    status: 'queued',
    lastError: 'Netzwerkfehler',
    nextAttemptAt: Date.now() + 8000,
  });
  await page.reload();
  await page.waitForSelector(`.workspace-root[data-workspace-id="${WORKSPACE}"]`, { timeout: 30000 });
  const post = `POST /api/workspaces/v1/${WORKSPACE}/channels/${CHANNEL}/messages 201`;
  await until('the delivery', async () => (await seen()).includes(post), 30000);
  await until('the emptied queue', async () => (await durableRecords(page))[key] === '[]');
  const state = (await service('GET', '/__local/state')).body.workspaceSample;
  const messages = state.workspaces.find((workspace) => workspace.summary.workspaceId === WORKSPACE).messages[CHANNEL];
  assert.deepEqual(messages.map((message) => message.text), ['Aus der Warteschlange']);
});
