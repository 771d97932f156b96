// End to end: the program joins the sample workspace's live meeting from the meetings screen,
// together with two pages of Debian's Chromium on the same meeting room; all three publish
// Chromium's fake camera through the local service's Janus, on loopback addresses only. The
// program joins with its microphone off, and the others' receivers get no sound from it through
// a camera switch and a rejoin; a screen share reaches the others, and a gateway that stops
// answering for longer than 30 seconds turns the room "failed". Run by scripts/test-e2e.sh.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { until } from '../support/harness.mjs';
import {
  Program, artifacts, janusPid, selectWorkspace, service, signInFromLoginScreen, startLocalService, testHome,
} from './localProgram.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, '..', '..');
const WORKSPACE = 'ws-local-nordlicht';
const GATEWAY = 'https://gw1.media.fenro.cloud';
// Three fake cameras: the second is a depth camera that WebRTC cannot encode, so the switch
// goes from the first to the third.
const MEDIA_FLAGS = ['--use-fake-device-for-media-stream=device-count=3', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
const { env } = testHome('tavelo-e2e-meeting-', MEDIA_FLAGS);
const { port: servicePort } = JSON.parse(readFileSync(join(root, 'tests', 'local-service', 'profile.json'), 'utf8'));
const bundle = readFileSync(join(root, 'web', 'dist', 'call', 'vendor', 'videoclient-full.js'), 'utf8');
let stopService;
let app;
let browser;
const pages = [];

// Chromium trusts the local service's certificate by its key, and nothing else besides.
function serviceKeyPin() {
  const pem = readFileSync(join(root, 'tests', 'local-service', 'tls', 'server.pem'));
  const spki = new X509Certificate(pem).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

before(async () => {
  stopService = await startLocalService(env, 'meeting-room');
  await service('POST', '/__local/reset');
  app = new Program(env);
  await app.start();
  await signInFromLoginScreen(app);
  await selectWorkspace(app, WORKSPACE);
  browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', ...MEDIA_FLAGS, '--autoplay-policy=no-user-gesture-required', `--host-resolver-rules=MAP gw1.media.fenro.cloud 127.0.0.1:${servicePort}`,
      `--ignore-certificate-errors-spki-list=${serviceKeyPin()}`],
  });
});

after(async () => {
  await app?.page?.screenshot({ path: join(artifacts, 'e2e-meeting-room.png') }).catch(() => {});
  await browser?.close();
  await app?.stop();
  await stopService?.();
});

// Another participant: a page on the gateway's origin running the video client bundle.
async function joinFromPage(meetingId, membershipId, displayName) {
  const page = await browser.newPage();
  await page.goto(`${GATEWAY}/__local/health`);
  await page.addScriptTag({ content: bundle });
  const { body: authority } = await service('POST', `/__local/meetings/${meetingId}/authority`, { membershipId });
  await page.evaluate(async (grant, name) => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    const joinUrl = new URL(grant.roomSessionEndpoint);
    joinUrl.searchParams.set('role', 'publisher');
    const client = new window.VideoClient({
      userId: name.id, displayName: name.display, backendEndpoints: [joinUrl.origin], token: async () => grant.token,
      // Played with sound, so the receiver reads the sound that arrives.
      playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false },
    });
    const call = await client.joinCall(grant.meetingId, { token: grant.token, joinUrl: joinUrl.toString() });
    const watch = (peer) => {
      const show = (player) => {
        const video = document.createElement('video');
        video.dataset.user = peer.userId;
        video.dataset.stream = player.streamName;
        document.body.append(video);
        player.attachTo(video);
      };
      peer.players.forEach(show);
      peer.on('playerAdded', ({ player }) => show(player));
    };
    call.peers.forEach(watch);
    call.on('peerAdded', ({ peer }) => watch(peer));
    call.setStream('main', { audio: { streamProvider: { source: stream } }, video: { streamProvider: { source: stream } } });
    await call.enableAudio('main', true);
    await call.enableVideo('main', true);
    window.__call = call;
    window.__client = client;
  }, authority, { id: membershipId, display: displayName });
  pages.push(page);
  return page;
}

// Per remote user, the width and frame count of their picture on a Chromium page.
const pictures = (page) => page.evaluate(() => Object.fromEntries([...document.querySelectorAll('video[data-stream="main"]')].map((video) =>
  [video.dataset.user, { width: video.videoWidth, frames: video.getVideoPlaybackQuality().totalVideoFrames }])));
// The audio energy a page has received so far from one remote user (every audio track of their
// main picture), or null while it receives no audio track of theirs.
const energyFrom = (page, userId) => page.evaluate(async (user) => {
  const call = window.__call;
  const tracks = call.peers.filter((peer) => peer.userId === user).flatMap((peer) => peer.players)
    .filter((player) => player.streamName === 'main').flatMap((player) => player.stream.getAudioTracks());
  const pc = call.peer._recvTransport?.pc;
  if (tracks.length === 0 || !pc) return null;
  const ids = new Set(tracks.map((track) => track.id));
  let energy = null;
  (await pc.getStats()).forEach((report) => {
    if (report.type === 'inbound-rtp' && report.kind === 'audio' && ids.has(report.trackIdentifier)) energy = (energy ?? 0) + (report.totalAudioEnergy ?? 0);
  });
  return energy;
}, userId);
// What a page receives of one remote user, for a failure's message.
const receivedFrom = (page, userId) => page.evaluate(async (user) => {
  const call = window.__call;
  const peers = call.peers.filter((peer) => peer.userId === user).map((peer) => peer.players.map((player) => ({
    stream: player.streamName,
    tracks: player.stream.getTracks().map((track) => `${track.kind}:${track.readyState}${track.muted ? ':muted' : ''}`),
  })));
  const inbound = [];
  (await call.peer._recvTransport?.pc.getStats())?.forEach((report) => {
    if (report.type === 'inbound-rtp' && report.kind === 'audio') inbound.push({ packets: report.packetsReceived, energy: report.totalAudioEnergy });
  });
  return JSON.stringify({ peers, inbound });
}, userId);
// Audio energy below this over a few seconds is silence (the fake microphone's tone brings about
// 0.2 a second): what is left in the receiver's buffers when the microphone went off, no sound.
const SILENT = 1e-4;
// The sound that arrived from each user over a few seconds; NaN while no audio of theirs arrives,
// so that silence is never read from a missing receiver.
async function soundFrom(page, users, ms = 3000) {
  const before = await Promise.all(users.map((user) => energyFrom(page, user)));
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = await Promise.all(users.map((user) => energyFrom(page, user)));
  return Object.fromEntries(users.map((user, index) =>
    [user, before[index] === null || after[index] === null ? NaN : after[index] - before[index]]));
}
const programTiles = () => app.page.$$eval('[data-testid="workspace-meeting-room"] .meeting-tile[data-kind="camera"] video',
  (videos) => videos.map((video) => video.videoWidth));
const phase = () => app.page.$eval('[data-testid="workspace-meeting-room"]', (room) => room.getAttribute('data-phase'));
const clickButton = async (name) => {
  const [button] = await app.page.$$(`xpath/.//button[normalize-space()="${name}"]`);
  assert.ok(button, `the button ${name}`);
  await button.click();
};

test('three participants see each other in the meeting room, the program joined muted is heard by no one through a camera switch and a rejoin, the screen is shared, and a silent gateway fails the room', async () => {
  const { page } = app;
  await page.click('.dock-item[data-section="meetings"]');
  const live = await page.waitForSelector('section[aria-label="Aktuelle Meetings"] .workspace-meeting-entry', { timeout: 30000 });
  const meetingId = (await live.evaluate((entry) => entry.id)).replace(/^workspace-meeting-/, '');
  await (await live.$('.workspace-meeting-entry__actions .primary-button')).click();
  await page.waitForSelector('[data-testid="workspace-meeting-room"][data-phase="preview"]', { timeout: 30000 });
  await clickButton('Mikrofon und Kamera vorbereiten');
  await until('media to be prepared', async () => (await app.text('.meeting-prejoin__join')) === 'Jetzt beitreten', 30000);
  await clickButton('Mikrofon an');
  await until('the microphone to be off', async () => (await page.$('xpath/.//button[normalize-space()="Mikrofon aus"]')) !== null);
  await clickButton('Jetzt beitreten');
  await until('the room to connect', async () => (await phase()) === 'connected', 45000);

  const jonas = await joinFromPage(meetingId, 'mem-local-jonas', 'Jonas Berg');
  await joinFromPage(meetingId, 'mem-local-guest', 'Gast');
  await until('"3 im Raum"', async () => (await app.text('.meeting-room__count')) === '3 im Raum', 45000);
  await until('both remote pictures in the program', async () => {
    const widths = await programTiles();
    return widths.length === 2 && widths.every((width) => width > 0);
  }, 45000);
  for (const other of pages) {
    await until('the two other pictures on a page', async () => {
      const seen = Object.values(await pictures(other));
      return seen.filter((picture) => picture.width > 0).length === 2;
    }, 45000);
  }
  await page.screenshot({ path: join(artifacts, 'e2e-meeting-room-three.png') });
  // The program joined muted: Jonas's receiver gets the guest's sound and none from the program.
  const OWNER = 'mem-local-owner';
  const heard = await soundFrom(jonas, [OWNER, 'mem-local-guest']);
  assert.ok(heard['mem-local-guest'] > 100 * SILENT && heard[OWNER] < SILENT, `the guest is heard, the muted program not: ${JSON.stringify(heard)}`);

  // The other fake camera: the program's picture keeps arriving at Jonas's page.
  await page.click('button[aria-label="Geräteeinstellungen"]');
  const camera = 'select[aria-label="Kamera auswählen"]';
  await page.waitForSelector(camera);
  const options = await page.$$eval(`${camera} option`, (list) => list.map((option) => option.value));
  assert.equal(options.length, 3, 'three fake cameras');
  assert.equal(await page.$eval(camera, (select) => select.value), options[0]);
  await page.select(camera, options[2]);
  await until('the switch to finish', async () =>
    page.$eval(camera, (select, wanted) => !select.disabled && select.value === wanted, options[2]), 20000);
  assert.equal(await phase(), 'connected');
  assert.equal(await app.text('.meeting-room__error'), null);
  const framesBefore = (await pictures(jonas))['mem-local-owner'].frames;
  // A bound for a stalled picture; on a two-core machine the new camera's encoder can take long.
  await until('the program\'s frames after the switch', async () => (await pictures(jonas))['mem-local-owner'].frames > framesBefore + 20, 45000);
  const afterSwitch = (await soundFrom(jonas, [OWNER]))[OWNER];
  assert.ok(afterSwitch < SILENT, `still no sound from the program after the camera switch (${afterSwitch})`);

  // The whole screen (this engine offers no picker) goes to the others as a second stream.
  await page.click('button[aria-label="Bildschirm teilen"]');
  await page.waitForSelector('.meeting-stage[data-layout="focus"] .meeting-tile--focused[data-tile-id="local-screen"]', { timeout: 20000 });
  await until('the shared screen on Jonas\'s page', () => jonas.evaluate(() =>
    [...document.querySelectorAll('video[data-stream="screen"]')].some((video) => video.videoWidth > 0)), 30000);

  // Janus stops answering: after 30 s of reconnecting the room fails.
  const janus = janusPid(stopService);
  assert.ok(janus, 'the local service runs Janus');
  process.kill(janus, 'SIGSTOP');
  try {
    await until('the room to reconnect', async () => (await phase()) === 'reconnecting', 30000);
    const since = Date.now();
    await until('the room to fail', async () => (await phase()) === 'failed', 60000);
    assert.ok(Date.now() - since >= 25_000, 'reconnecting lasted its 30 seconds');
    assert.equal(await app.text('.meeting-room__error'),
      'Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut.');
    assert.ok(await page.$('xpath/.//button[normalize-space()="Erneut verbinden"]'));
  } finally {
    process.kill(janus, 'SIGCONT');
  }

  // Janus goes on: Jonas joins again on a fresh page, the program reconnects, still muted, and
  // is heard once it turns its microphone on.
  for (const other of pages.splice(0)) await other.close();
  const again = await joinFromPage(meetingId, 'mem-local-jonas', 'Jonas Berg');
  await clickButton('Erneut verbinden');
  await until('the room to connect again', async () => (await phase()) === 'connected', 45000);
  await until('the program\'s picture at Jonas again', async () => ((await pictures(again))[OWNER]?.width ?? 0) > 0, 45000);
  const rejoined = (await soundFrom(again, [OWNER]))[OWNER];
  assert.ok(rejoined < SILENT, `no sound from the program after it reconnected (${rejoined})`);
  await page.click('button[aria-label="Mikrofon einschalten"]');
  await page.waitForSelector('button[aria-label="Mikrofon stummschalten"]', { timeout: 10000 });
  try {
    await until('Jonas to hear the program', async () => (await soundFrom(again, [OWNER], 2000))[OWNER] > 100 * SILENT, 20000);
  } catch (error) {
    error.message += ` in phase ${await phase()}; Jonas receives ${await receivedFrom(again, OWNER)}`;
    throw error;
  }
});
