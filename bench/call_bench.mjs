// Cost of a call: the program in the sample workspace's live meeting with one Chromium page on
// the other side, against two Chromium pages in the same Janus room with our video client.
// Prints, per run, the time from joining to the first remote frame and the CPU (% of one core)
// of the program's process tree and of the other side's browser over a window of N seconds,
// for each scene graph asked for (the program's own choice, and OpenGL kept); never fails on
// the figures. Chromium joins with its fake camera; media stays on loopback addresses.
// Usage (inside a display, a session bus and a private network namespace carrying 127.0.0.2,
// as bench/call_bench.sh gives):
//   node bench/call_bench.mjs --program P [--seconds 20] [--runs 1] [--tls DIR] [--bundle FILE]
//     [--mode NAME=VAR=VALUE ...]   (default: "own choice" and "OpenGL kept"=QSG_RHI_BACKEND=opengl)
import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { sleep, until } from '../tests/support/harness.mjs';
import {
  cpuBetween, launch, localService, processTree, puppeteer, root, selectWorkspace, servicePort, signIn, unlockKeyring,
  windowEnvironment,
} from './local_program.mjs';

const { values: options } = parseArgs({
  options: {
    program: { type: 'string' },
    seconds: { type: 'string', default: '20' },
    runs: { type: 'string', default: '1' },
    tls: { type: 'string' },
    bundle: { type: 'string', default: join(root, 'web', 'dist', 'call', 'vendor', 'videoclient-full.js') },
    mode: { type: 'string', multiple: true, default: ['own choice', 'OpenGL kept=QSG_RHI_BACKEND=opengl'] },
  },
});
const seconds = Number(options.seconds);
const runs = Number(options.runs);
const local = localService(options.tls);
const WORKSPACE = 'ws-local-nordlicht';
const GATEWAY = 'https://gw1.media.fenro.cloud';
const MEDIA_FLAGS = ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
const bundle = readFileSync(options.bundle, 'utf8');
const modes = options.mode.map((text) => {
  const [name, variable, ...value] = text.split('=');
  return { name, env: variable ? { [variable]: value.join('=') } : {} };
});

// Chromium trusts the local service's certificate by its key, and nothing else besides.
function serviceKeyPin() {
  const spki = new X509Certificate(readFileSync(local.certificate)).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

// One participant in a browser of its own, so that its CPU is its own.
async function chromium() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', ...MEDIA_FLAGS, `--host-resolver-rules=MAP gw1.media.fenro.cloud 127.0.0.1:${servicePort}`,
      `--ignore-certificate-errors-spki-list=${serviceKeyPin()}`],
  });
}

// Joins the meeting from a page on the gateway's origin with the video client; resolves once
// joined. The page notes the time from its join to the first frame of another's picture.
async function joinFromPage(browser, meetingId, membershipId) {
  const page = await browser.newPage();
  await page.goto(`${GATEWAY}/__local/health`);
  await page.addScriptTag({ content: bundle });
  const { body: grant } = await local.call('POST', `/__local/meetings/${meetingId}/authority`, { membershipId });
  await page.evaluate(async (authority, id) => {
    const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
    const joinUrl = new URL(authority.roomSessionEndpoint);
    joinUrl.searchParams.set('role', 'publisher');
    const startedAt = performance.now();
    const client = new window.VideoClient({
      userId: id, displayName: id, backendEndpoints: [joinUrl.origin], token: async () => authority.token,
      playerOptions: { autoPlay: true, muted: true, dontEmitPlayer: false },
    });
    const call = await client.joinCall(authority.meetingId, { token: authority.token, joinUrl: joinUrl.toString() });
    const watch = (peer) => {
      const show = (player) => {
        if (player.streamName !== 'main') return;
        const video = document.createElement('video');
        video.addEventListener('loadeddata', () => { window.__firstFrameMs ??= performance.now() - startedAt; }, { once: true });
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
  }, grant, membershipId);
  return page;
}

const firstFrame = (page) => until('the first remote frame', () => page.evaluate(() => window.__firstFrameMs), 45000);

async function cpuOver(pids) {
  const before = pids.map((pid) => processTree(pid));
  const startedAt = performance.now();
  await sleep(seconds * 1000);
  const ms = performance.now() - startedAt;
  return pids.map((pid, i) => cpuBetween(before[i], processTree(pid), ms));
}

async function liveMeeting(app) {
  const { page } = app;
  await page.click('.dock-item[data-section="meetings"]');
  const live = await page.waitForSelector('section[aria-label="Aktuelle Meetings"] .workspace-meeting-entry', { timeout: 30000 });
  return { live, meetingId: (await live.evaluate((entry) => entry.id)).replace(/^workspace-meeting-/, '') };
}

const clickButton = async (page, name) => {
  const [button] = await page.$$(`xpath/.//button[normalize-space()="${name}"]`);
  if (!button) throw new Error(`no button ${name}`);
  await button.click();
};

// Two Chromium pages: the second's join to first frame, and the first's CPU.
async function twoPages(meetingId) {
  const first = await chromium();
  const second = await chromium();
  try {
    const a = await joinFromPage(first, meetingId, 'mem-local-jonas');
    const b = await joinFromPage(second, meetingId, 'mem-local-guest');
    const joinMs = await firstFrame(b);
    await firstFrame(a);
    const [page] = await cpuOver([first.process().pid]);
    return { joinMs, pageCpu: page.percent };
  } finally {
    await first.close();
    await second.close();
  }
}

// The program joins after one Chromium page: its join to first frame, its CPU and the page's.
async function programAndPage(mode) {
  const env = windowEnvironment(local.caFile, 'tavelo-call-program-', {
    ...mode.env, QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...MEDIA_FLAGS].join(' '),
  });
  await unlockKeyring(env);
  const app = await launch(options.program, env);
  const other = await chromium();
  try {
    await signIn(app);
    await selectWorkspace(app, WORKSPACE);
    const { page } = app;
    const { live, meetingId } = await liveMeeting(app);
    results.meetingId = meetingId;
    await joinFromPage(other, meetingId, 'mem-local-jonas');
    await (await live.$('.workspace-meeting-entry__actions .primary-button')).click();
    await page.waitForSelector('[data-testid="workspace-meeting-room"][data-phase="preview"]', { timeout: 30000 });
    await clickButton(page, 'Mikrofon und Kamera vorbereiten');
    await until('media to be prepared', () => page.$eval('.meeting-prejoin__join', (b) => b.textContent.trim() === 'Jetzt beitreten'), 30000);
    // The time from the click on "Jetzt beitreten" to the first frame of the other's tile.
    await page.evaluate(() => {
      const room = document.querySelector('[data-testid="workspace-meeting-room"]');
      const startedAt = performance.now();
      const seen = new WeakSet();
      const observe = () => {
        for (const video of room.querySelectorAll('.meeting-tile[data-kind="camera"] video')) {
          if (seen.has(video)) continue;
          seen.add(video);
          const note = () => { window.__firstFrameMs ??= performance.now() - startedAt; };
          if (video.readyState >= 2) note();
          else video.addEventListener('loadeddata', note, { once: true });
        }
      };
      new MutationObserver(observe).observe(room, { subtree: true, childList: true });
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Jetzt beitreten').click();
    });
    const joinMs = await firstFrame(page);
    const [program, pageCpu] = await cpuOver([app.proc.pid, other.process().pid]);
    const sceneGraph = app.log().match(/Tavelo Desktop: (.*)/)?.[1] ?? '';
    return { joinMs, programCpu: program.percent, pageCpu: pageCpu.percent, busiest: program.busiest, sceneGraph };
  } catch (error) {
    console.error(app.log().slice(-3000));
    await app.page.screenshot({ path: join(root, 'artifacts', 'call-bench-failure.png') }).catch(() => {});
    throw error;
  } finally {
    await other.close();
    await app.stop();
  }
}

// The sample meetings exist once the program has listed them; each run uses the live one.
const results = { pages: [], program: new Map(modes.map((mode) => [mode.name, []])) };
const stopService = await local.start();
try {
  await local.call('POST', '/__local/reset');
  for (let i = 0; i < runs; i++) {
    for (const mode of modes) results.program.get(mode.name).push(await programAndPage(mode));
    results.pages.push(await twoPages(results.meetingId));
  }
} finally {
  await stopService();
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const pagesJoin = median(results.pages.map((r) => r.joinMs));
const pagesCpu = median(results.pages.map((r) => r.pageCpu));
console.log(`call benchmark: a live meeting on Janus, ${seconds} s CPU window, median of ${runs} run(s)`);
console.log(`${'two Chromium pages'.padEnd(28)} join to first remote frame ${pagesJoin.toFixed(0).padStart(5)} ms   page CPU ${pagesCpu.toFixed(0).padStart(4)} %`);
for (const [name, list] of results.program) {
  const join = median(list.map((r) => r.joinMs));
  const cpu = median(list.map((r) => r.programCpu));
  const page = median(list.map((r) => r.pageCpu));
  console.log(`${`program, ${name}`.padEnd(28)} join to first remote frame ${join.toFixed(0).padStart(5)} ms (${(join / pagesJoin).toFixed(2)}x)   program CPU ${cpu.toFixed(0).padStart(4)} %, page CPU ${page.toFixed(0).padStart(4)} % (${(cpu / page).toFixed(2)}x)`);
  console.log(`  ${list[0].sceneGraph}`);
  console.log(`  busiest threads (% of a core): ${list[0].busiest.join(', ')}`);
}
