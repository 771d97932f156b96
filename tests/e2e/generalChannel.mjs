// The local workspace's general channel in the window: opening it, and a colleague's message
// stored in the service without any event.
import assert from 'node:assert/strict';

import { until } from '../support/harness.mjs';
import { service } from './localProgram.mjs';

export const WORKSPACE = 'ws-local-nordlicht';
export const CHANNEL = 'ch-local-general';

export async function openGeneral(page) {
  await page.click('.dock-item[data-section="channels"]');
  await page.waitForSelector('.workspace-channel-directory', { timeout: 30000 });
  await until('the channel entry', () => page.evaluate(() => {
    const entry = [...document.querySelectorAll('.workspace-directory-channel')].find((e) => e.textContent.includes('allgemein'));
    entry?.click();
    return Boolean(entry);
  }));
  await page.waitForSelector('.workspace-message[data-message-id="msg-local-1"]', { timeout: 30000 });
}

// Stored as another member wrote it; returns its creation time.
export async function storeColleagueMessage(text, messageId) {
  const { body: state } = await service('GET', '/__local/state');
  const workspace = state.workspaceSample.workspaces.find((entry) => entry.summary.workspaceId === WORKSPACE);
  const at = new Date().toISOString();
  workspace.messages[CHANNEL].push({
    messageId, workspaceId: WORKSPACE, channelId: CHANNEL, parentMessageId: null,
    senderMembershipId: 'mem-local-jonas', text, createdAtUtc: at, updatedAtUtc: at, version: 1,
    isDeleted: false, isPinned: false, attachments: [],
  });
  assert.equal((await service('POST', '/__local/state', { workspaceSample: state.workspaceSample })).status, 200);
  return at;
}
