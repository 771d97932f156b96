// End to end: a one-to-one video call between two programs side by side, each with its own
// home and keychain, signed in as two local users. Media goes through the local service's
// Janus with Chromium's fake camera, on loopback addresses only. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { until } from '../support/harness.mjs';
import {
  Program, artifacts, seen, separateSession, service, signInFromLoginScreen, startLocalService, testHome,
} from './localProgram.mjs';

const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
const homeA = testHome('tavelo-e2e-calls-a-', MEDIA_FLAGS);
const homeB = testHome('tavelo-e2e-calls-b-', MEDIA_FLAGS);
let stopService;
let sessionB;
let a;
let b;

before(async () => {
  stopService = await startLocalService(homeA.env, 'calls');
  await service('POST', '/__local/reset');
  sessionB = await separateSession({ ...homeB.env, TAVELO_E2E_ACCOUNT: 'local-user-2' });
  a = new Program(homeA.env);
  b = new Program(sessionB.env);
  await Promise.all([a.start(), b.start()]);
  await Promise.all([signInFromLoginScreen(a), signInFromLoginScreen(b)]);
});

after(async () => {
  for (const [name, app] of [['a', a], ['b', b]]) {
    await app?.page?.screenshot({ path: join(artifacts, `e2e-calls-${name}.png`) }).catch(() => {});
  }
  await Promise.all([a?.stop(), b?.stop()]);
  await sessionB?.stop();
  await stopService?.();
});

const remoteVideo = (app) => app.page.$eval('[data-testid="one-to-one-call-remote-video"]', (video) => ({
  width: video.videoWidth,
  frames: video.getVideoPlaybackQuality().totalVideoFrames,
}));
const connectionState = (app) => app.text('[data-testid="one-to-one-call-connection-state"]');
const framesKeepComing = async (app, what) => {
  const start = (await remoteVideo(app)).frames;
  await until(what, async () => (await remoteVideo(app)).frames > start + 10, 20000);
};
const callLog = async (callId) => (await seen()).filter((line) => line.includes(`/v1/call-control/calls/${callId}/`)
  || line.includes(`/v1/video-sdk/calls/${callId}/`));

test('A calls B, B accepts from the prompt, both see each other through an ICE restart, and hanging up ends once', async () => {
  // A calls the counterpart of the sample conversation, who is B.
  await a.page.waitForSelector('[data-message-id="local-message-3"]', { timeout: 30000 });
  await a.page.click('button[aria-label="Videoanruf"]');
  await a.page.waitForSelector('[data-testid="one-to-one-call-session"]', { timeout: 30000 });
  await until('A to ring', async () => (await connectionState(a)) === 'ringing');

  // B's notification centre shows the incoming call.
  const prompt = await b.page.waitForSelector('.incoming-call-prompt', { timeout: 30000 });
  const offerId = await prompt.evaluate((element) => element.getAttribute('data-tavelo-call-offer'));
  assert.equal(await a.page.$eval('[data-tavelo-call-offer]', (element) => element.getAttribute('data-tavelo-call-offer')), offerId);
  const [accept] = await b.page.$$('xpath/.//div[contains(@class, "incoming-call-actions")]/button[normalize-space()="Annehmen"]');
  await accept.click();
  await b.page.waitForSelector('[data-testid="one-to-one-call-session"]', { timeout: 30000 });
  for (const app of [a, b]) await until('the call to be accepted', async () => (await connectionState(app)) === 'accepted');
  const { body: calls } = await service('GET', '/__local/calls');
  const callId = calls.find((record) => record.offerId === offerId).callId;

  for (const app of [a, b]) await app.page.click('[data-testid="one-to-one-call-start-media"]');
  for (const app of [a, b]) {
    await until('the remote video', async () => (await remoteVideo(app)).width > 0, 45000);
    assert.equal(await connectionState(app), 'connected');
  }

  // A new network on A: a new media token, the gateway's re-authorization and an ICE restart
  // of both transports, while the pictures keep coming on both sides.
  await service('DELETE', '/__local/log');
  await a.page.evaluate(() => window.dispatchEvent(new Event('online')));
  await until('the rotation', async () => (await callLog(callId)).some((line) => line.startsWith('POST /v1/video-sdk/') && line.includes('gateway-authorization/refresh 200')), 15000);
  assert.ok((await callLog(callId)).includes(`POST /v1/call-control/calls/${callId}/media-token 200`));
  for (const app of [a, b]) await framesKeepComing(app, 'frames after the ICE restart');
  assert.equal(await connectionState(a), 'connected');

  // A hangs up: B hears of it, and a closed overlay sends nothing more.
  await a.page.click('[data-testid="one-to-one-call-end"]');
  await until('B to see the call end', async () => (await connectionState(b)) === 'ended');
  await a.page.click('button[aria-label="Anruf schließen"]');
  await until('the overlay to close', async () => (await a.page.$('[data-testid="one-to-one-call-session"]')) === null);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const ends = (await callLog(callId)).filter((line) => line.startsWith(`POST /v1/call-control/calls/${callId}/end`));
  assert.deepEqual(ends, [`POST /v1/call-control/calls/${callId}/end 200`]);
});
