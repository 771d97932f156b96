// End to end: live captions in the meeting room of the real window. The user starts them in
// the sample workspace's live meeting, sharing the own voice reports that this web view has no
// speech recognition, and a caption another member speaks into the local service shows on the
// stage at the next poll. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import { artifacts, seen, service, startInWorkspace, testHome } from './localProgram.mjs';

const WORKSPACE = 'ws-local-nordlicht';
const UNSUPPORTED = 'Live-Spracherkennung wird von dieser Desktop-Laufzeit nicht unterstützt.';
const { env } = testHome('tavelo-e2e-meeting-captions-');
let app;
let stop;

before(async () => {
  ({ app, stop } = await startInWorkspace(env, 'meeting-captions', WORKSPACE));
});

after(async () => {
  await app?.page?.screenshot({ path: join(artifacts, 'e2e-meeting-captions.png') }).catch(() => {});
  await stop?.();
});

const overlayText = () => app.page.$eval('.meeting-caption-overlay', (overlay) => overlay.textContent).catch(() => '');

test('captions started in the room show what another member says, and the own voice is reported unsupported', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="meetings"]');
  const live = await page.waitForSelector('section[aria-label="Aktuelle Meetings"] .workspace-meeting-entry', { timeout: 30000 });
  await (await live.waitForSelector('.workspace-meeting-entry__actions .primary-button')).click();
  const room = '[data-testid="workspace-meeting-room"]';
  await (await page.waitForSelector('xpath/.//button[normalize-space(.)="Nur zuhören"]', { timeout: 30000 })).click();
  await page.waitForSelector(`${room}[data-phase="connected"]`, { timeout: 30000 });
  const meetingId = (await seen()).map((entry) => /^POST \/api\/workspaces\/v1\/[^/]+\/meetings\/([^/]+)\/join-authority 200$/.exec(entry)?.[1]).find(Boolean);
  assert.ok(meetingId);

  // The user confirms every question of the room.
  await page.evaluate(() => {
    window.confirm = () => true;
  });
  await page.click(`${room} button[aria-label="Live-Untertitel starten"]`);
  await until('the waiting captions', async () => (await overlayText()).includes('Warte auf Sprache'), 15000);

  assert.deepEqual(await page.evaluate(() => [typeof window.SpeechRecognition, typeof window.webkitSpeechRecognition]), ['undefined', 'undefined']);
  await page.click(`${room} button[aria-label="Eigene Sprache freigeben"]`);
  await until('the unsupported own voice', async () => (await page.$eval(`${room} [role="alert"]`, (alert) => alert.textContent)).includes(UNSUPPORTED), 10000);

  const spoken = await service('POST', `/__local/workspaces/${WORKSPACE}/meetings/${encodeURIComponent(meetingId)}/transcription-segments`, { text: 'Die Plakate sind im Druck.' });
  assert.equal(spoken.status, 201);
  await until('the spoken caption on the stage', async () => {
    const text = await overlayText();
    return text.includes('Jonas Berg') && text.includes('Die Plakate sind im Druck.');
  }, 20000);
});
