// End to end: a one-to-one video call between two programs side by side, each with its own
// home and keychain, signed in as two local users. Media goes through the local service's
// Janus with Chromium's fake camera and microphone, on loopback addresses only: a muted
// microphone sends no sound, checked on the other side's receiver, and a stalled or stopped
// Janus is recovered from or ends the call once. Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { sleep, until } from '../support/harness.mjs';
import {
  Program, artifacts, audioArriving, janusPid, keepPeerConnections, seen, separateSession, service, signInFromLoginScreen,
  startLocalService, testHome,
} from './localProgram.mjs';

const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
// Each side's microphone plays a sound of its own. Chromium's default fake microphone beeps the
// same tone on both sides, which each side's echo canceller takes for the other's echo and
// removes whenever the two beeps line up.
const soundDirectories = [];
function microphoneFile(name, hz, onMs, periodMs, periods) {
  const rate = 48000;
  const samples = Math.round((rate * periodMs * periods) / 1000);
  const wav = Buffer.alloc(44 + samples * 2);
  wav.write('RIFF', 0); wav.writeUInt32LE(36 + samples * 2, 4); wav.write('WAVEfmt ', 8);
  wav.writeUInt32LE(16, 16); wav.writeUInt16LE(1, 20); wav.writeUInt16LE(1, 22); wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(rate * 2, 28); wav.writeUInt16LE(2, 32); wav.writeUInt16LE(16, 34); wav.write('data', 36);
  wav.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i += 1) {
    const inPeriod = ((i * 1000) / rate) % periodMs;
    const value = inPeriod < onMs ? 0.3 * Math.sin((2 * Math.PI * hz * i) / rate) : 0;
    wav.writeInt16LE(Math.round(value * 32767), 44 + i * 2);
  }
  const directory = mkdtempSync(join(tmpdir(), 'tavelo-e2e-microphone-'));
  soundDirectories.push(directory);
  const path = join(directory, `${name}.wav`);
  writeFileSync(path, wav);
  return `--use-file-for-fake-audio-capture=${path}`;
}
const homeA = testHome('tavelo-e2e-calls-a-', [...MEDIA_FLAGS, microphoneFile('a', 440, 120, 400, 5)]);
const homeB = testHome('tavelo-e2e-calls-b-', [...MEDIA_FLAGS, microphoneFile('b', 700, 200, 650, 4)]);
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
  for (const directory of soundDirectories) rmSync(directory, { recursive: true, force: true });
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
// Audio energy below this over a few seconds is silence (the microphone's sound brings about
// 0.03 a second once the gain control has settled): what is left in the receiver's buffers
// when the microphone went off, no sound.
const SILENT = 1e-4;
const silent = (energy) => energy < SILENT;
// The media's bound for reconnecting, after which the call ends.
const RECONNECT_LIMIT_MS = 30_000;
const clickButton = async (app, name) => {
  const [button] = await app.page.$$(`xpath/.//button[normalize-space()="${name}"]`);
  assert.ok(button, `the button ${name}`);
  await button.click();
};
const ends = async (callId) => (await callLog(callId)).filter((line) => line.startsWith(`POST /v1/call-control/calls/${callId}/end`));

// A calls B and B accepts from the prompt; both start their media and see each other.
async function connectedCall() {
  await a.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
  await a.page.click('button[aria-label="Videoanruf"]');
  await a.page.waitForSelector('[data-testid="one-to-one-call-session"]', { timeout: 30000 });
  await until('A to ring', async () => (await connectionState(a)) === 'ringing');
  const prompt = await b.page.waitForSelector('.incoming-call-prompt', { timeout: 30000 });
  const offerId = await prompt.evaluate((element) => element.getAttribute('data-tavelo-call-offer'));
  const [accept] = await b.page.$$('xpath/.//div[contains(@class, "incoming-call-actions")]/button[normalize-space()="Annehmen"]');
  await accept.click();
  await b.page.waitForSelector('[data-testid="one-to-one-call-session"]', { timeout: 30000 });
  for (const app of [a, b]) await until('the call to be accepted', async () => (await connectionState(app)) === 'accepted');
  const { body: calls } = await service('GET', '/__local/calls');
  const callId = calls.find((record) => record.offerId === offerId).callId;
  for (const app of [a, b]) {
    await keepPeerConnections(app.page);
    await app.page.click('[data-testid="one-to-one-call-start-media"]');
  }
  for (const app of [a, b]) {
    await until('the remote video', async () => (await remoteVideo(app)).width > 0, 45000);
    assert.equal(await connectionState(app), 'connected');
  }
  return { offerId, callId };
}

const callLog = async (callId) => (await seen()).filter((line) => line.includes(`/v1/call-control/calls/${callId}/`)
  || line.includes(`/v1/video-sdk/calls/${callId}/`));

test('A hangs up while it rings at B: B\'s prompt, drawn on a card of its own, goes, and the call is rejected once without an error', async () => {
  await a.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 30000 });
  await a.page.click('button[aria-label="Videoanruf"]');
  await a.page.waitForSelector('[data-testid="one-to-one-call-session"]', { timeout: 30000 });
  await until('A to ring', async () => (await connectionState(a)) === 'ringing');
  const prompt = await b.page.waitForSelector('.incoming-call-prompt', { timeout: 30000 });
  // The caller's name sits on an opaque surface, not on the dimmed layer over the screen behind.
  const backed = await prompt.evaluate((root) => {
    for (let element = root.querySelector('h2'); element && element !== root; element = element.parentElement) {
      const colour = getComputedStyle(element).backgroundColor.match(/[\d.]+/g)?.map(Number) ?? [];
      if (colour.length === 3 || colour[3] === 1) return true;
    }
    return false;
  });
  assert.ok(backed, 'the prompt\'s texts are drawn on a card');
  const offerId = await prompt.evaluate((element) => element.getAttribute('data-tavelo-call-offer'));
  const { callId } = (await service('GET', '/__local/calls')).body.find((record) => record.offerId === offerId);

  await a.page.click('[data-testid="one-to-one-call-end"]');
  await until('A to see the call rejected', async () => (await connectionState(a)) === 'rejected');
  await until('B\'s prompt to go', async () => (await b.page.$('.incoming-call-prompt')) === null, 15000);
  assert.ok(!(await a.text('[data-testid="one-to-one-call-error"]')), await a.text('[data-testid="one-to-one-call-error"]'));
  assert.equal(await a.text('.one-to-one-call__badge'), 'Anruf beendet');
  assert.ok((await seen()).includes(`POST /api/mobile/calls/offers/${offerId}/decline 200`));
  assert.deepEqual((await callLog(callId)).filter((line) => /^POST .*\/(reject|end) /.test(line)),
    [`POST /v1/call-control/calls/${callId}/reject 200`]);
  await a.page.click('button[aria-label="Anruf schließen"]');
  await until('the overlay to close', async () => (await a.page.$('[data-testid="one-to-one-call-session"]')) === null);
});

test('A calls B, B accepts from the prompt, both see each other through an ICE restart and a stalled Janus, a muted microphone stays silent at B, and hanging up ends once', async () => {
  const { offerId, callId } = await connectedCall();
  assert.equal(await a.page.$eval('[data-tavelo-call-offer]', (element) => element.getAttribute('data-tavelo-call-offer')), offerId);

  // A new network on A: a new media token, the gateway's re-authorization and an ICE restart
  // of both transports, while the pictures keep coming on both sides.
  await service('DELETE', '/__local/log');
  await a.page.evaluate(() => window.dispatchEvent(new Event('online')));
  await until('the rotation', async () => (await callLog(callId)).some((line) => line.startsWith('POST /v1/video-sdk/') && line.includes('gateway-authorization/refresh 200')), 15000);
  assert.ok((await callLog(callId)).includes(`POST /v1/call-control/calls/${callId}/media-token 200`));
  for (const app of [a, b]) await framesKeepComing(app, 'frames after the ICE restart');
  assert.equal(await connectionState(a), 'connected');

  // A mutes: B's receiver gets no sound from A, also after A's camera goes off and on.
  const sounding = await audioArriving(b.page);
  assert.ok(sounding > 100 * SILENT, `B hears A before the mute (${sounding})`);
  await clickButton(a, 'Mikrofon stummschalten');
  await sleep(1000);
  const muted = await audioArriving(b.page);
  assert.ok(silent(muted), `no sound from a muted microphone (${muted}, ${sounding} before)`);
  await clickButton(a, 'Kamera ausschalten');
  await clickButton(a, 'Kamera einschalten');
  await framesKeepComing(b, 'A\'s picture after the camera came back');
  const afterCamera = await audioArriving(b.page);
  assert.ok(silent(afterCamera), `still no sound after the camera switched off and on (${afterCamera})`);

  // Janus stalls: both windows leave "Verbunden" within the bound, and when it goes on again
  // the media comes back on both sides, A still muted.
  const janus = janusPid(stopService);
  assert.ok(janus, 'the local service runs Janus');
  process.kill(janus, 'SIGSTOP');
  try {
    const stalled = Date.now();
    for (const app of [a, b]) {
      await until('the window to leave "Verbunden"', async () => (await connectionState(app)) !== 'connected', RECONNECT_LIMIT_MS);
    }
    assert.ok(Date.now() - stalled < RECONNECT_LIMIT_MS);
    assert.equal(await a.text('.one-to-one-call__badge'), 'Verbindung wird wiederhergestellt');
    await sleep(Math.max(0, 12_000 - (Date.now() - stalled)));
  } finally {
    process.kill(janus, 'SIGCONT');
  }
  for (const app of [a, b]) await until('the media to come back', async () => (await connectionState(app)) === 'connected', 45000);
  for (const app of [a, b]) await framesKeepComing(app, 'frames after Janus went on');
  const afterStall = await audioArriving(b.page);
  assert.ok(silent(afterStall), `A is still muted after the media came back (${afterStall})`);
  await clickButton(a, 'Mikrofon einschalten');
  await until('B to hear A again', async () => (await audioArriving(b.page, 2000)) > 100 * SILENT, 20000);

  // A hangs up: B hears of it, and a closed overlay sends nothing more.
  await a.page.click('[data-testid="one-to-one-call-end"]');
  await until('B to see the call end', async () => (await connectionState(b)) === 'ended');
  await a.page.click('button[aria-label="Anruf schließen"]');
  await until('the overlay to close', async () => (await a.page.$('[data-testid="one-to-one-call-session"]')) === null);
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.deepEqual(await ends(callId), [`POST /v1/call-control/calls/${callId}/end 200`]);
  await b.page.click('button[aria-label="Anruf schließen"]');
  await until('B\'s overlay to close', async () => (await b.page.$('[data-testid="one-to-one-call-session"]')) === null);
});

test('Janus stopped in a call: both windows leave "Verbunden" within the bound, and either recover or end the call once', async () => {
  const { callId } = await connectedCall();
  await service('DELETE', '/__local/log');
  const janus = janusPid(stopService);
  assert.ok(janus, 'the local service runs Janus');
  process.kill(janus, 'SIGKILL');
  const stopped = Date.now();
  for (const app of [a, b]) {
    await until('the window to leave "Verbunden"', async () => (await connectionState(app)) !== 'connected', RECONNECT_LIMIT_MS);
  }
  assert.ok(Date.now() - stopped < RECONNECT_LIMIT_MS);
  // A Janus brought back (and its rooms made again) lets the media recover; else the bound ends the call.
  const outcome = await until('recovery or the end of the call', async () => {
    const states = await Promise.all([a, b].map(connectionState));
    if (states.every((state) => state === 'connected')) return 'recovered';
    if (states.every((state) => state === 'ended')) return 'ended';
    return null;
  }, RECONNECT_LIMIT_MS + 45000);
  if (outcome === 'ended') {
    const sent = await ends(callId);
    assert.ok(sent.length >= 1 && sent.length <= 2, `one end from each window at most: ${sent}`);
    assert.ok(Date.now() - stopped >= RECONNECT_LIMIT_MS - 1000, 'the call ended only after its bound');
    const errors = await Promise.all([a, b].map((app) => app.text('[data-testid="one-to-one-call-error"]')));
    assert.ok(errors.includes('Die Anrufverbindung wurde unterbrochen.'), String(errors));
    await sleep(2000);
    assert.equal((await ends(callId)).length, sent.length, 'nothing more is ended');
  } else {
    for (const app of [a, b]) await framesKeepComing(app, 'frames after Janus came back');
  }
});
