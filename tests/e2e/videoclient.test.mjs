// The video client against a real Janus: two pages of Debian's Chromium with its fake camera
// join one room through the media service, each sees the other's video, and frames keep
// arriving through an ICE restart on both transports; a session the gateway refuses leaves no
// socket open; media that cannot connect with UDP blocked is reported as failed; a call left
// while its gateway token is renewed renews nothing afterwards. The pages reach the media
// service over TLS under its gateway host, as the client demands. Media stays on 127.0.0.0/8:
// run by scripts/test-media.sh inside a private network namespace.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, X509Certificate } from 'node:crypto';
import { execFileSync } from 'node:child_process';
import { readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:https';
import { networkInterfaces } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

import { startJanus } from '../support/janus.mjs';
import { until } from '../support/harness.mjs';
import { createService } from '../local-service/service.mjs';
import { JanusRooms, MediaTokens, janusToken, mediaRoutes, proxyJanusUpgrade } from '../local-service/mediaService.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const bundle = join(here, '..', '..', 'web', 'dist', 'call', 'vendor', 'videoclient-full.js');
const tls = join(here, '..', 'local-service', 'tls');
const GATEWAY_HOST = 'gw1.media.fenro.cloud';
const origin = `https://${GATEWAY_HOST}`;

// Chromium trusts the local service's certificate by its key, and nothing else besides.
function serviceKeyPin() {
  const spki = new X509Certificate(readFileSync(join(tls, 'server.pem'))).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

let janus;
let server;
let browser;
const tokens = new MediaTokens();
const renewals = { count: 0, held: null };

// A gateway token that holds two seconds, so that a renewal follows soon.
function grantShortly(res) {
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(JSON.stringify({
    gatewayToken: janusToken(janus.secret, Date.now() / 1000 + 2),
    gatewayTokenExpiresAtUtc: new Date(Date.now() + 2000).toISOString(),
  }));
}

before(async () => {
  assert.ok(existsSync(bundle), `build the front end first (${bundle})`);
  janus = await startJanus();
  const rooms = new JanusRooms({ url: janus.url, secret: janus.secret, adminKey: janus.adminKey });
  const service = createService({ modules: [] });
  server = createServer({ cert: readFileSync(join(tls, 'server.pem')), key: readFileSync(join(tls, 'server.key')) }, (req, res) => {
    // A join the gateway will refuse: its gateway token has expired.
    if (req.url.startsWith('/lb/v2/calls/refused/join')) {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ gatewayUrl: `wss://${GATEWAY_HOST}/janus`, room: 1, pin: 'x', gatewayToken: janusToken(janus.secret, Date.now() / 1000 - 60) }));
      return;
    }
    // Gateway-token renewals of the call that is left meanwhile: the first waits for the test.
    if (req.url === '/v1/video-sdk/calls/call-renew/gateway-token') {
      renewals.count += 1;
      if (renewals.count === 1) renewals.held = () => grantShortly(res);
      else grantShortly(res);
      return;
    }
    if (req.url === '/page.html') {
      res.writeHead(200, { 'content-type': 'text/html' });
      res.end('<!doctype html><title>call</title><script src="/videoclient-full.js"></script>' +
        '<script src="/videoclient-full.js"></script><video id="remote" autoplay playsinline></video>');
      return;
    }
    if (req.url === '/videoclient-full.js') {
      res.writeHead(200, { 'content-type': 'text/javascript' });
      res.end(readFileSync(bundle));
      return;
    }
    service.handle(req, res).catch((error) => res.destroy(error));
  });
  server.on('upgrade', (req, socket, head) => {
    if (req.url === '/janus') proxyJanusUpgrade(req, socket, head, janus.port);
    else socket.destroy();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  service.router.add(mediaRoutes({ tokens, rooms, gatewayUrl: `wss://${GATEWAY_HOST}/janus` }));
  browser = await launch();
});

// Chromium with its fake devices, reaching the media service under the gateway host.
const launch = (extra = []) => puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
    '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns',
    `--host-resolver-rules=MAP ${GATEWAY_HOST} 127.0.0.1:${server.address().port}`,
    `--ignore-certificate-errors-spki-list=${serviceKeyPin()}`, ...extra],
});

after(async () => {
  await browser?.close();
  server?.close();
  await janus?.stop();
});

async function joinPage(participantId, { callId = 'call-1', lifetimeSeconds } = {}) {
  const page = await browser.newPage();
  await page.goto(`${origin}/page.html`);
  const authority = tokens.mint({ callId, roomId: 'room-1', participantId, role: 'user', lifetimeSeconds });
  await page.evaluate(async (token, base, callId) => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    const client = new window.VideoClient({
      userId: 'me', displayName: 'Me', backendEndpoints: [base], token: async () => token,
      playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false },
    });
    const call = await client.joinCall(callId, { joinUrl: `${base}/lb/v2/calls/${callId}/join?role=user` });
    window.__states = [];
    call.on('transportStateChange', ({ state }) => window.__states.push(state));
    const remote = document.getElementById('remote');
    remote.muted = true;
    const watch = (peer) => {
      for (const player of peer.players) player.attachTo(remote);
      peer.on('playerAdded', ({ player, streamName }) => { if (streamName === 'main') player.attachTo(remote); });
    };
    call.peers.forEach(watch);
    call.on('peerAdded', ({ peer }) => watch(peer));
    await call.setStream('main', { audio: { streamProvider: { source: stream } }, video: { streamProvider: { source: stream } } });
    await call.enableAudio('main', true, false, {});
    await call.enableVideo('main', true, false, {});
    window.__call = call;
    window.__client = client;
  }, authority.token, origin, callId);
  return page;
}

const frames = (page) => page.evaluate(() => {
  const video = document.getElementById('remote');
  return { width: video.videoWidth, frames: video.getVideoPlaybackQuality().totalVideoFrames };
});

test('two participants see each other over Janus and keep their video through an ICE restart', async () => {
  const a = await joinPage('user-a');
  const b = await joinPage('user-b');
  for (const page of [a, b]) {
    await until('remote video frames', async () => (await frames(page)).width > 0, 30000);
  }
  assert.equal(await a.evaluate(() => typeof window.VideoClient), 'function');

  const restart = await a.evaluate(async () => {
    const answers = [];
    for (const dir of ['send', 'recv']) {
      const answer = await window.__call._request('restartIce', { dir, restartRequestId: `web-${dir}-1` });
      const transport = dir === 'send' ? window.__call.peer._sendTransport : window.__call.peer._recvTransport;
      await transport.restartIce({ iceParameters: answer.iceParameters });
      answers.push(answer);
    }
    return answers;
  });
  assert.deepEqual(restart.map((answer) => answer.restartRequestId), ['web-send-1', 'web-recv-1']);
  assert.ok(restart.every((answer) => answer.iceParameters.usernameFragment && answer.iceParameters.password));
  for (const page of [a, b]) {
    const before = (await frames(page)).frames;
    await until('frames after the restart', async () => (await frames(page)).frames > before + 10, 20000);
  }

  // A token for another call is refused before any gateway is named.
  const other = tokens.mint({ callId: 'call-2', roomId: 'room-2', participantId: 'user-a', role: 'user' });
  const refused = await a.evaluate(async (token, base) => {
    const client = new window.VideoClient({ userId: 'x', displayName: 'X', backendEndpoints: [base], token: async () => token });
    return client.joinCall('call-1', { joinUrl: `${base}/lb/v2/calls/call-1/join?role=user` }).then(() => 'joined', (error) => error.message);
  }, other.token, origin);
  assert.match(refused, /status 403/);

  // A session the gateway refuses (an expired gateway token) leaves no socket open.
  const left = await a.evaluate(async (base) => {
    const sockets = [];
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        sockets.push(this);
      }
    };
    try {
      const client = new window.VideoClient({ userId: 'x', displayName: 'X', backendEndpoints: [base], token: async () => 'any' });
      const outcome = await client.joinCall('refused', { joinUrl: `${base}/lb/v2/calls/refused/join?role=user` }).then(() => 'joined', (error) => error.message);
      for (let i = 0; i < 50 && sockets.some((socket) => socket.readyState !== WebSocket.CLOSED); i += 1) {
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return { outcome, sockets: sockets.length, open: sockets.filter((socket) => socket.readyState !== WebSocket.CLOSED).length };
    } finally {
      window.WebSocket = Native;
    }
  }, origin);
  assert.match(left.outcome, /refused/);
  assert.deepEqual([left.sockets, left.open], [1, 0]);

  await a.evaluate(() => window.__client.dispose());
  await until('the peer to leave', () => b.evaluate(() => window.__call.peers.length === 0), 15000);
});

// Drops every UDP datagram on loopback, which is where the media of this namespace goes.
function blockUdp() {
  const tc = (...args) => execFileSync('tc', args, { stdio: 'pipe' });
  tc('qdisc', 'add', 'dev', 'lo', 'root', 'handle', '1:', 'htb', 'default', '10');
  tc('class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:10', 'htb', 'rate', '10gbit');
  tc('class', 'add', 'dev', 'lo', 'parent', '1:', 'classid', '1:20', 'htb', 'rate', '8bit');
  tc('qdisc', 'add', 'dev', 'lo', 'parent', '1:20', 'handle', '20:', 'pfifo', 'limit', '0');
  tc('filter', 'add', 'dev', 'lo', 'parent', '1:', 'protocol', 'ip', 'prio', '1', 'u32', 'match', 'ip', 'protocol', '17', '0xff', 'flowid', '1:20');
  return () => tc('qdisc', 'del', 'dev', 'lo', 'root');
}

// Only inside the namespace of scripts/test-media.sh, never on the machine's own loopback.
const inMediaNamespace = Boolean(networkInterfaces()['tavelo-ice']);

test('media that cannot connect at all (UDP blocked) is reported as failed', { skip: !inMediaNamespace && 'run by scripts/test-media.sh' }, async () => {
  const unblock = blockUdp();
  try {
    const page = await joinPage('user-c', { callId: 'call-blocked' });
    await until('the failed media connection', () => page.evaluate(() => window.__states.includes('failed')), 90000);
    assert.deepEqual(await page.evaluate(() => window.__states.filter((state) => state === 'connected')), []);
    await page.close();
  } finally {
    unblock();
  }
});

test('a call left while its gateway token is renewed sends no renewal afterwards', async () => {
  // The join's gateway token expires after 4 s: the first renewal comes after about 3.2 s.
  const page = await joinPage('user-d', { callId: 'call-renew', lifetimeSeconds: 4 });
  await until('the first renewal', () => renewals.held !== null, 15000);
  await page.evaluate(() => window.__call.dispose());
  renewals.held();
  // Unanswered, the next renewal would follow 1.6 s after that answer.
  await new Promise((resolve) => setTimeout(resolve, 5000));
  assert.equal(renewals.count, 1);
  await page.close();
});
