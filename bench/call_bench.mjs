// Cost of a call: the program in the sample workspace's live meeting with one Chromium page on
// the other side, against two Chromium pages in the same Janus room with our video client.
// Like with like: every page captures as the program does (1280x720 at up to 30 frames from a
// fake camera running at 30 frames on both sides, the same audio processing) and is a headful
// window of the program's size, beside the others (never over them), that draws the remote
// picture and its own camera in tiles of the program's tile size with the room's own styles.
// Prints, per run, the time from joining to the first remote frame and the CPU (% of one core)
// of the program's process tree against the Chromium page that joins in its place (second,
// after the other side) in the two pages' session of the same run: over the first N seconds
// after the first frame, and over a steady window once both encoders have ramped up (30-60 s
// after it by default), for each mode asked for, and the min/median/max over the runs of the
// ratios within each run; never fails on the figures. The other side's CPU prints beside, to
// show both measured parties were sent alike. Chromium joins with its fake camera; media
// stays on loopback addresses. TAVELO_BENCH_CPUS keeps the program and the page in its place
// on those cores (one at a time), the other side off them.
// Usage (inside a display, a session bus and a private network namespace carrying 127.0.0.2,
// as bench/call_bench.sh gives):
//   node bench/call_bench.mjs --program P [--seconds 20] [--steady 30-60] [--runs 1] [--tls DIR]
//     [--bundle FILE] [--mode NAME=VAR=VALUE ...]
//   (modes default to "own choice" and "OpenGL kept"=QSG_RHI_BACKEND=opengl; a mode's
//   QTWEBENGINE_CHROMIUM_FLAGS are added to the bench's own flags)
import { createHash, X509Certificate } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { sleep, until } from '../tests/support/harness.mjs';
import {
  cpuBetween, launch, localService, measuredCpus, processTree, puppeteer, root, selectWorkspace, servicePort, signIn,
  unlockKeyring, windowEnvironment,
} from './local_program.mjs';

const { values: options } = parseArgs({
  options: {
    program: { type: 'string' },
    seconds: { type: 'string', default: '20' },
    steady: { type: 'string', default: '30-60' },
    runs: { type: 'string', default: '1' },
    tls: { type: 'string' },
    bundle: { type: 'string', default: join(root, 'web', 'dist', 'call', 'vendor', 'videoclient-full.js') },
    mode: { type: 'string', multiple: true, default: ['own choice', 'OpenGL kept=QSG_RHI_BACKEND=opengl'] },
  },
});
const seconds = Number(options.seconds);
const [steadyFrom, steadyTo] = options.steady.split('-').map(Number);
const runs = Number(options.runs);
const local = localService(options.tls);
const WORKSPACE = 'ws-local-nordlicht';
const GATEWAY = 'https://gw1.media.fenro.cloud';
const MEDIA_FLAGS = ['--use-fake-device-for-media-stream=fps=30', '--use-fake-ui-for-media-stream',
  '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
const bundle = readFileSync(options.bundle, 'utf8');
// The room's own tile styles, with the tokens they draw on.
const roomStyles = ['tokens.css', 'workspace-meetings-room.css']
  .map((file) => readFileSync(join(root, 'web', 'src', 'styles', file), 'utf8')).join('\n');
// The program's capture (the meeting room's local media).
const CAPTURE = {
  audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true },
  video: { width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30, max: 30 } },
};
const modes = options.mode.map((text) => {
  const [name, variable, ...value] = text.split('=');
  return { name, env: variable ? { [variable]: value.join('=') } : {} };
});

// Chromium trusts the local service's certificate by its key, and nothing else besides.
function serviceKeyPin() {
  const spki = new X509Certificate(readFileSync(local.certificate)).publicKey.export({ type: 'spki', format: 'der' });
  return createHash('sha256').update(spki).digest('base64');
}

// One participant in a headful browser window of its own (of the program's window size), so
// that its CPU is its own and it composites on screen as the program does, its left edge at
// `left` so that no window lies over another (bench/call_bench.sh gives a screen wide enough).
// A `measured` page runs on the program's cores (TAVELO_BENCH_CPUS), the other side of a call
// where the system puts it, so that the measured one has the cores to itself as the program has.
async function chromium(windowSize, left, { measured = false } = {}) {
  return puppeteer.launch({
    executablePath: measured && measuredCpus ? join(root, 'bench', 'chromium_on_measured_cpus.sh') : '/usr/bin/chromium',
    headless: false,
    defaultViewport: null,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--no-default-browser-check', ...MEDIA_FLAGS,
      `--window-size=${windowSize.width},${windowSize.height}`, `--window-position=${left},0`,
      `--host-resolver-rules=MAP gw1.media.fenro.cloud 127.0.0.1:${servicePort}`,
      `--ignore-certificate-errors-spki-list=${serviceKeyPin()}`],
  });
}

// Joins the meeting from a page on the gateway's origin with the video client; resolves once
// joined. The page draws the other's picture in a tile of `tile` size with the room's styles
// and notes the time from its join to that picture's first frame.
async function joinFromPage(browser, meetingId, membershipId, tile) {
  const [page] = await browser.pages();
  await page.goto(`${GATEWAY}/__local/health`);
  await page.addStyleTag({ content: roomStyles });
  await page.addScriptTag({ content: bundle });
  const { body: grant } = await local.call('POST', `/__local/meetings/${meetingId}/authority`, { membershipId });
  await page.evaluate(async (authority, id, capture, size) => {
    document.body.innerHTML = '';
    document.body.style.margin = '0';
    const room = document.createElement('div');
    room.className = 'meeting-room';
    const stage = document.createElement('section');
    stage.className = 'meeting-stage';
    room.append(stage);
    document.body.append(room);
    window.__setTileSize = ({ width, height }) => {
      stage.style.gridTemplateColumns = `${width}px`;
      stage.style.gridAutoRows = `${height}px`;
    };
    window.__setTileSize(size);
    const stream = await navigator.mediaDevices.getUserMedia(capture);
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
        const figure = document.createElement('figure');
        figure.className = 'meeting-tile meeting-tile--camera';
        const video = document.createElement('video');
        video.className = 'meeting-tile__video';
        video.autoplay = true;
        video.playsInline = true;
        const name = document.createElement('figcaption');
        name.className = 'meeting-tile__name';
        name.textContent = peer.displayName ?? 'Teilnehmer';
        figure.append(video, name);
        video.addEventListener('loadeddata', () => { window.__firstFrameMs ??= performance.now() - startedAt; }, { once: true });
        stage.append(figure);
        player.attachTo(video);
      };
      peer.players.forEach(show);
      peer.on('playerAdded', ({ player }) => show(player));
    };
    call.peers.forEach(watch);
    call.on('peerAdded', ({ peer }) => watch(peer));
    // Separate tracks, as the program captures them.
    const audio = new MediaStream(stream.getAudioTracks());
    const video = new MediaStream(stream.getVideoTracks());
    // The own camera's tile, as the program's room draws it.
    const own = document.createElement('figure');
    own.className = 'meeting-tile meeting-tile--camera meeting-tile--local';
    const ownVideo = document.createElement('video');
    ownVideo.className = 'meeting-tile__video';
    Object.assign(ownVideo, { autoplay: true, playsInline: true, muted: true, srcObject: video });
    own.append(ownVideo);
    stage.append(own);
    call.setStream('main', { audio: { streamProvider: { source: audio } }, video: { streamProvider: { source: video } } });
    await call.enableAudio('main', true);
    await call.enableVideo('main', true);
  }, grant, membershipId, CAPTURE, tile);
  return page;
}

const firstFrame = (page) => until('the first remote frame', () => page.evaluate(() => window.__firstFrameMs), 45000);

// CPU of each process tree over the first `seconds` after the first frame, and over the steady
// window; both counted from the first frame, which has just been seen.
async function cpuWindows(pids) {
  const startedAt = performance.now();
  const marks = [...new Set([0, seconds, steadyFrom, steadyTo])].sort((a, b) => a - b);
  const snapshots = new Map();
  for (const mark of marks) {
    await sleep(Math.max(0, startedAt + mark * 1000 - performance.now()));
    snapshots.set(mark, { at: performance.now(), trees: pids.map((pid) => processTree(pid)) });
  }
  const between = (from, to) => pids.map((pid, i) =>
    cpuBetween(snapshots.get(from).trees[i], snapshots.get(to).trees[i], snapshots.get(to).at - snapshots.get(from).at));
  return { first: between(0, seconds), steady: between(steadyFrom, steadyTo) };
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

// Two Chromium pages: the second, in the program's place (joining after the other side), is
// measured: its join to first frame and its CPU; the first's CPU is the other side's.
async function twoPages(meetingId, windowSize, tile) {
  const first = await chromium(windowSize, 0);
  const second = await chromium(windowSize, windowSize.width + 16, { measured: true });
  try {
    const a = await joinFromPage(first, meetingId, 'mem-local-jonas', tile);
    const b = await joinFromPage(second, meetingId, 'mem-local-guest', tile);
    const joinMs = await firstFrame(b);
    await firstFrame(a);
    const { first: [early, otherEarly], steady: [steady, otherSteady] } =
      await cpuWindows([second.process().pid, first.process().pid]);
    return {
      joinMs, pageCpu: early.percent, pageSteadyCpu: steady.percent, otherCpu: otherEarly.percent,
      otherSteadyCpu: otherSteady.percent, steadyBusiest: steady.busiest,
    };
  } finally {
    await first.close();
    await second.close();
  }
}

// The program joins after one Chromium page: its join to first frame, its CPU and the page's.
async function programAndPage(mode) {
  const ownFlags = mode.env.QTWEBENGINE_CHROMIUM_FLAGS?.split(' ').filter(Boolean) ?? [];
  const env = windowEnvironment(local.caFile, 'tavelo-call-program-', {
    ...mode.env, QTWEBENGINE_CHROMIUM_FLAGS: ['--disable-gpu', ...MEDIA_FLAGS, ...ownFlags].join(' '),
  });
  await unlockKeyring(env);
  const app = await launch(options.program, env);
  const windowSize = await app.page.evaluate(() => ({ width: window.outerWidth, height: window.outerHeight }));
  results.windowSize = windowSize;
  // Right of the program's window.
  const other = await chromium(windowSize, (await app.page.evaluate(() => window.screenX)) + windowSize.width + 16);
  try {
    await signIn(app);
    await selectWorkspace(app, WORKSPACE);
    const { page } = app;
    const { live, meetingId } = await liveMeeting(app);
    results.meetingId = meetingId;
    const otherPage = await joinFromPage(other, meetingId, 'mem-local-jonas', results.tile ?? { width: 640, height: 360 });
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
    // The program's tile of the other's picture: the pages draw theirs at this size.
    const tile = await page.$eval('.meeting-tile[data-kind="camera"]', (figure) => {
      const { width, height } = figure.getBoundingClientRect();
      return { width: Math.round(width), height: Math.round(height) };
    });
    results.tile = tile;
    await otherPage.evaluate((size) => window.__setTileSize(size), tile);
    const { first: [program, otherCpu], steady: [programSteady, otherSteady] } =
      await cpuWindows([app.proc.pid, other.process().pid]);
    const sceneGraph = app.log().match(/Tavelo Desktop: (.*)/)?.[1] ?? '';
    return {
      joinMs, programCpu: program.percent, otherCpu: otherCpu.percent, busiest: program.busiest,
      programSteadyCpu: programSteady.percent, otherSteadyCpu: otherSteady.percent, steadyBusiest: programSteady.busiest,
      sceneGraph,
    };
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
    results.pages.push(await twoPages(results.meetingId, results.windowSize, results.tile));
  }
} finally {
  await stopService();
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
// min/median/max of the runs' ratios, each within one run.
const spread = (ratios) => `${Math.min(...ratios).toFixed(2)}/${median(ratios).toFixed(2)}/${Math.max(...ratios).toFixed(2)}x`;
const cpuText = (program, page) => `program CPU ${program.toFixed(0).padStart(4)} %, page CPU ${page.toFixed(0).padStart(4)} % (${(program / page).toFixed(2)}x)`;
const pagesJoin = median(results.pages.map((r) => r.joinMs));
const pagesCpu = median(results.pages.map((r) => r.pageCpu));
const pagesSteadyCpu = median(results.pages.map((r) => r.pageSteadyCpu));
console.log(`call benchmark: a live meeting on Janus, median of ${runs} run(s); CPU over the first ${seconds} s after the first frame and steady ${steadyFrom}-${steadyTo} s after it`);
console.log('the program against the Chromium page in its place (joining second) of the same run; the other side is a Chromium page in both');
if (measuredCpus) console.log(`the program and the page in its place on CPUs ${measuredCpus}, the other side elsewhere`);
console.log(`windows of ${results.windowSize.width}x${results.windowSize.height}, the remote picture in a ${results.tile.width}x${results.tile.height} tile, capture 1280x720`);
console.log(`${'two Chromium pages'.padEnd(28)} join to first remote frame ${pagesJoin.toFixed(0).padStart(5)} ms   page CPU first ${pagesCpu.toFixed(0).padStart(4)} %, steady ${pagesSteadyCpu.toFixed(0).padStart(4)} %` +
  `   (other side steady ${median(results.pages.map((r) => r.otherSteadyCpu)).toFixed(0)} %)`);
console.log(`  busiest threads of the page, steady (% of a core): ${results.pages[0].steadyBusiest.join(', ')}`);
for (const [name, list] of results.program) {
  const join = median(list.map((r) => r.joinMs));
  console.log(`${`program, ${name}`.padEnd(28)} join to first remote frame ${join.toFixed(0).padStart(5)} ms (${(join / pagesJoin).toFixed(2)}x)` +
    `   (other side steady ${median(list.map((r) => r.otherSteadyCpu)).toFixed(0)} %)`);
  console.log(`  steady: ${cpuText(median(list.map((r) => r.programSteadyCpu)), pagesSteadyCpu)}`);
  console.log(`  first:  ${cpuText(median(list.map((r) => r.programCpu)), pagesCpu)}`);
  const joinRatios = list.map((r, i) => r.joinMs / results.pages[i].joinMs);
  const steadyRatios = list.map((r, i) => r.programSteadyCpu / results.pages[i].pageSteadyCpu);
  const firstRatios = list.map((r, i) => r.programCpu / results.pages[i].pageCpu);
  console.log(`  run by run (min/median/max of ${list.length}): join ${spread(joinRatios)}, steady CPU ${spread(steadyRatios)}, first CPU ${spread(firstRatios)}`);
  console.log(`  ${list[0].sceneGraph}`);
  console.log(`  busiest threads, steady (% of a core): ${list[0].steadyBusiest.join(', ')}`);
  console.log(`  busiest threads, first (% of a core): ${list[0].busiest.join(', ')}`);
}
