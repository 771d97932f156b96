// Idle cost of the signed-in program against two bare Qt WebEngine windows: one showing a static
// copy of the signed-in screen (its markup and style rules, no script, the same size), the true
// anchor, and one loading the whole front end without the program around it:
// for a window of N seconds each, the page's layouts and style recalculations (the engine's
// own counters), the requests that reached the local service, and the CPU of the whole
// process tree (as % of one core), in personal mode, hidden to the tray and in two workspace
// areas (its chats, and a channel open). Prints the figures; never fails on them.
// Usage (inside a display and a session bus, the local service's port free):
//   node bench/idle_bench.mjs --program P --bare B [--seconds 30] [--tls DIR] [--threads]
//     [--pairs 1] [--program-env NAME=VALUE ...] [--trace FILE] [--profile] [--requests]
// --pairs measures the program's windows and the static copy that many times in turn (A B A B)
// and prints min/median/max of the figures pair by pair: CPU, its ratio to the copy's, wake-ups
// per second, requests per 30 s and the CPU each request costs above the copy's.
// TAVELO_BENCH_CPUS=6,7 runs the measured windows on those cores only.
// --perf PREFIX samples each window's processes with perf into PREFIX.<window>.data (for
// perf report; not a measuring run). --threads names the busiest threads, --profile the page's busiest functions (its sampling
// thread is left out of the CPU column and shown apart; the sampling itself still slows the
// page's thread a little), --requests
// lists every request with its second in the window, and --trace
// writes the engine's timeline of each window (with the invalidation reasons) to FILE.*.json.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { sleep, until } from '../tests/support/harness.mjs';
import {
  cpuBetween, launch, localService, measuredCpus, pairs, processTree, root, run, signIn, selectWorkspace, unlockKeyring,
  windowEnvironment,
} from './local_program.mjs';

const { values: options } = parseArgs({
  options: {
    program: { type: 'string' },
    bare: { type: 'string' },
    seconds: { type: 'string', default: '30' },
    tls: { type: 'string' },
    workspace: { type: 'string', default: 'ws-local-nordlicht' },
    threads: { type: 'boolean', default: false },
    'program-env': { type: 'string', multiple: true, default: [] },
    trace: { type: 'string' },
    profile: { type: 'boolean', default: false },
    requests: { type: 'boolean', default: false },
    pairs: { type: 'string', default: '1' },
    perf: { type: 'string' },
  },
});
const seconds = Number(options.seconds);
const local = localService(options.tls);
const service = local.call;

async function metrics(session) {
  const { metrics: list } = await session.send('Performance.getMetrics');
  return Object.fromEntries(list.map(({ name, value }) => [name, value]));
}

// One measuring window on a running window: the page's counters, the service's log and the CPU.
async function measure(name, target, { countRequests = true } = {}) {
  const session = await target.page.createCDPSession();
  await session.send('Performance.enable');
  if (countRequests) await service('DELETE', '/__local/log');
  let tracing;
  if (options.trace) tracing = await startTrace(session);
  if (options.profile) {
    await session.send('Profiler.enable');
    await session.send('Profiler.setSamplingInterval', { interval: 200 });
    await session.send('Profiler.start');
  }
  const start = await metrics(session);
  const cpuStart = processTree(target.proc.pid);
  const sampling = options.perf ? perfRecord(cpuStart, `${options.perf}.${name.replace(/\W+/g, '-')}.data`) : null;
  const startedAt = performance.now();
  await sleep(seconds * 1000);
  const ms = performance.now() - startedAt;
  const cpuEnd = processTree(target.proc.pid);
  await sampling?.();
  const end = await metrics(session);
  const log = countRequests ? (await service('GET', '/__local/log')).body : [];
  if (tracing) await tracing(`${options.trace}.${name.replace(/\W+/g, '-')}.json`);
  const functions = options.profile ? busiestFunctions((await session.send('Profiler.stop')).profile) : [];
  await session.detach();
  const requests = new Map();
  for (const entry of log) {
    const key = `${entry.method} ${entry.path.replace(/\/[0-9a-f-]{16,}|\/(?:c|m|msg|conv|n)-[\w-]+/g, '/…')}`;
    requests.set(key, (requests.get(key) ?? 0) + 1);
  }
  // The profiler's own sampling thread is the measurement's cost, not the page's.
  const cpu = cpuBetween(cpuStart, cpuEnd, ms, options.profile ? { leaveOut: /^v8:ProfEvntProc$/ } : {});
  const firstAt = Date.now() - ms;
  const timeline = log.map((entry) => `${((Date.parse(entry.time) - firstAt) / 1000).toFixed(1)} ${entry.method} ${entry.path}`);
  return {
    name,
    layouts: end.LayoutCount - start.LayoutCount,
    styles: end.RecalcStyleCount - start.RecalcStyleCount,
    scriptMs: (end.ScriptDuration - start.ScriptDuration) * 1000,
    requests: countRequests ? log.length : null,
    requestList: [...requests].sort((a, b) => b[1] - a[1]),
    cpu: cpu.percent,
    wakeups: cpu.wakeups,
    wakeful: cpu.wakeful,
    ms,
    profilerCpu: cpu.leftOut,
    busiest: cpu.busiest,
    functions,
    timeline,
    rssMiB: cpuEnd.rssKiB / 1024,
  };
}

// Samples the tree's processes with perf for the window (its own CPU is not the tree's); the
// returned function stops it once the file is written.
function perfRecord(tree, file) {
  const pids = [...new Set([...tree.threads.keys()].map((key) => key.split('/')[0]))];
  const perf = spawn('perf', ['record', '-q', '-F', '499', '-g', '-o', file, '-p', pids.join(',')], { stdio: 'ignore' });
  const exited = new Promise((resolve) => perf.on('exit', resolve));
  return async () => {
    perf.kill('SIGINT');
    await exited;
  };
}

// The page's functions by own sampled time, in ms, busiest first.
function busiestFunctions(profile) {
  const byNode = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  for (let i = 0; i < profile.samples.length; i++) {
    const { callFrame } = byNode.get(profile.samples[i]);
    if (['(idle)', '(program)', '(root)'].includes(callFrame.functionName)) continue;
    const key = `${callFrame.functionName || '(anonymous)'} ${callFrame.url.split('/').pop()}:${callFrame.lineNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + (profile.timeDeltas[i + 1] ?? 0) / 1000);
  }
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, 8).map(([key, ms]) => `${key} ${ms.toFixed(1)}`);
}

// Records the engine's timeline for a window; the returned function stops it and writes it.
async function startTrace(session) {
  const events = [];
  session.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolve) => session.once('Tracing.tracingComplete', resolve));
  await session.send('Tracing.start', {
    categories: 'devtools.timeline,disabled-by-default-devtools.timeline,disabled-by-default-devtools.timeline.invalidationTracking,blink.user_timing',
    transferMode: 'ReportEvents',
  });
  return async (file) => {
    await session.send('Tracing.end');
    await done;
    writeFileSync(file, JSON.stringify(events));
  };
}






const settle = () => sleep(Math.min(5000, seconds * 500));

// In the page: a static copy of what it shows now, its markup with the rules of its style
// sheets inline, without scripts or the security policy (which would refuse the inline sheet).
function staticCopy() {
  const rules = [...document.styleSheets].map((sheet) => {
    try {
      return [...sheet.cssRules].map((rule) => rule.cssText).join('\n');
    } catch {
      return '';
    }
  });
  const copy = document.documentElement.cloneNode(true);
  for (const element of copy.querySelectorAll('script, style, link, meta[http-equiv]')) element.remove();
  const style = document.createElement('style');
  style.textContent = rules.join('\n');
  copy.querySelector('head').append(style);
  return { html: `<!doctype html>${copy.outerHTML}`, size: `${window.innerWidth}x${window.innerHeight}` };
}
const copyDir = mkdtempSync(join(tmpdir(), 'tavelo-idle-static-'));
const copyFile = join(copyDir, 'signed-in.html');
let copySize = '';

// A tray to hide the window in: a minimal StatusNotifierItem host on the session bus. Without
// one, closing the window ends the program. A window manager to minimise it (openbox, as the
// desktop-session tests run it), framing every window alike.
const trayItems = join(mkdtempSync(join(tmpdir(), 'tavelo-idle-tray-')), 'items');
const tray = spawn('/usr/bin/python3', [join(root, 'tests', 'shell', 'sni_watcher.py'), trayItems], { stdio: 'ignore' });
const trayExited = new Promise((resolve) => tray.on('exit', resolve));
await until('the tray', () => existsSync(`${trayItems}.ready`), 10000);
const windowManager = spawn('openbox', ['--sm-disable', '--config-file', join(root, 'tests', 'e2e', 'desktop', 'openbox-rc.xml')],
  { stdio: 'ignore' });
const windowManagerExited = new Promise((resolve) => windowManager.on('exit', resolve));
await until('the window manager', () => run('wmctrl', ['-m'], process.env).then(() => true, () => false), 15000);

// The program's windows, one pass: shown, minimised, hidden to the tray, a workspace's chats and
// one of its channels; the static copy of the shown screen is written on the first pass.
async function programWindows(pass) {
  const env = windowEnvironment(local.caFile, 'tavelo-idle-program-', pairs(options['program-env']));
  await unlockKeyring(env);
  const app = await launch(options.program, env);
  const found = [];
  try {
    await signIn(app);
    await settle();
    if (pass === 0) {
      const copy = await app.page.evaluate(staticCopy);
      writeFileSync(copyFile, copy.html);
      copySize = copy.size;
    }
    const focused = await app.page.evaluate(() => document.hasFocus());
    found.push({ ...(await measure('personal chats', app)), note: focused ? '' : 'window not focused' });

    await run('xdotool', ['search', '--sync', '--pid', String(app.proc.pid), '--name', '^Tavelo$', 'windowminimize'], env);
    await until('the window to be minimised', async () =>
      (await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '--name', '^Tavelo$'], env).catch(() => '')) === '', 10000);
    await settle();
    found.push(await measure('personal, minimised', app));

    // A second launch shows the running window again.
    await run(options.program, [], env);
    await until('the window to be shown', async () =>
      (await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '--name', '^Tavelo$'], env).catch(() => '')) !== '', 10000);
    await run('/usr/bin/python3', [join(root, 'tests', 'shell', 'x11_window.py'), 'close', String(app.proc.pid), 'Tavelo'], env);
    await until('the page to be hidden', () => app.page.evaluate(() => document.visibilityState === 'hidden'), 10000);
    await settle();
    found.push(await measure('personal, hidden to tray', app));

    await run(options.program, [], env);
    await until('the page to be visible', () => app.page.evaluate(() => document.visibilityState === 'visible'), 10000);
    await selectWorkspace(app, options.workspace);
    await settle();
    found.push(await measure('workspace chats', app));

    // A channel open in the channels area.
    await app.page.click('.dock-item[data-section="channels"]');
    await until('the channel entry', () => app.page.evaluate(() => {
      const entry = [...document.querySelectorAll('.workspace-directory-channel')].find((e) => e.textContent.includes('allgemein'));
      entry?.click();
      return Boolean(entry);
    }), 30000);
    await app.page.waitForSelector('.workspace-message[data-message-id="msg-local-1"]', { timeout: 30000 });
    await settle();
    found.push(await measure('workspace channel', app));
    return found;
  } catch (error) {
    console.error(app.log().slice(-3000));
    console.error(`program: exit code ${app.proc.exitCode}, signal ${app.proc.signalCode}`);
    throw error;
  } finally {
    await app.stop();
  }
}

// A bare window: the static copy (a file), or the whole front end without the program.
async function bareWindow(name, file) {
  const still = await launch(options.bare, windowEnvironment(local.caFile, 'tavelo-idle-bare-'),
    file ? { args: [file, copySize], url: pathToFileURL(file).href } : {});
  try {
    await until(`the ${name} to load`, () => still.page.evaluate(() => document.readyState === 'complete'));
    await settle();
    return await measure(name, still, { countRequests: false });
  } finally {
    await still.stop();
  }
}

// A B A B: each pass the program's windows, then the static copy; the bare front end once, at
// the start.
const passes = [];
let wholeFrontEnd;
const stopService = await local.start();
try {
  await service('POST', '/__local/reset');
  wholeFrontEnd = await bareWindow('bare, whole front end');
  for (let pass = 0; pass < Number(options.pairs); pass++) {
    const program = await programWindows(pass);
    passes.push({ program, anchor: await bareWindow('bare, static copy', copyFile) });
  }
} finally {
  await stopService();
  rmSync(copyDir, { recursive: true, force: true });
  tray.kill('SIGTERM');
  windowManager.kill('SIGTERM');
  await Promise.all([trayExited, windowManagerExited]);
}
const results = [passes[0].anchor, wholeFrontEnd, ...passes[0].program];

// The goals are per 30 s; a shorter window (the test command's) is scaled to it as well.
const per30 = (count) => (count === null ? '-' : ((count * 30) / seconds).toFixed(0));
console.log(`idle benchmark, ${seconds} s per window, figures per window${seconds === 30 ? '' : ', counts also scaled to 30 s'}` +
  `${measuredCpus ? `, windows on CPUs ${measuredCpus}` : ''}`);
console.log(`anchors: a bare window showing a static copy of the signed-in screen (${copySize || 'not made'}), and one loading the whole front end`);
console.log(`CPU and wake-ups (context switches per second) summed over each window's process tree; the first pair:`);
console.log(`${'window'.padEnd(26)} ${'layouts'.padStart(7)} ${'styles'.padStart(7)} ${'script ms'.padStart(9)} ${'requests'.padStart(8)} ${'CPU %'.padStart(6)} ${'wakes/s'.padStart(7)} ${'RSS MiB'.padStart(8)}`);
for (const r of results) {
  console.log(`${r.name.padEnd(26)} ${String(r.layouts).padStart(7)} ${String(r.styles).padStart(7)} ${r.scriptMs.toFixed(0).padStart(9)} ${String(r.requests ?? '-').padStart(8)} ${r.cpu.toFixed(2).padStart(6)} ${r.wakeups.toFixed(1).padStart(7)} ${r.rssMiB.toFixed(0).padStart(8)}${r.note ? `   (${r.note})` : ''}`);
  if (seconds !== 30) console.log(`${'  per 30 s'.padEnd(26)} ${per30(r.layouts).padStart(7)} ${per30(r.styles).padStart(7)} ${''.padStart(9)} ${per30(r.requests).padStart(8)}`);
}
if (options.profile) {
  console.log(`CPU % leaves out the profiler's sampling thread (v8:ProfEvntProc): ${results.map((r) => `${r.name} ${r.profilerCpu.toFixed(1)} %`).join(', ')}`);
  console.log('wakes/s: the sampling signals wake the page\'s thread thousands of times a second, so a profiled run\'s CPU and wake-ups are no measurement');
}
for (const r of results) {
  if (r.requestList.length) console.log(`requests, ${r.name}: ${r.requestList.map(([key, count]) => `${count}× ${key}`).join(', ')}`);
  if (options.threads) {
    console.log(`busiest threads, ${r.name} (% of a core): ${r.busiest.join(', ')}`);
    console.log(`most woken threads, ${r.name} (per second): ${r.wakeful.join(', ')}`);
  }
  if (options.requests) console.log(`requests in time, ${r.name}:\n  ${r.timeline.join('\n  ')}`);
  if (r.functions.length) console.log(`busiest page functions, ${r.name} (ms): ${r.functions.join(', ')}`);
}

// Pair by pair: each program window against the static copy measured in the same pair. The
// CPU a request costs is the program's CPU above the copy's over the window, per request.
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const spread = (list, digits) => (list.length
  ? `${Math.min(...list).toFixed(digits)}/${median(list).toFixed(digits)}/${Math.max(...list).toFixed(digits)}` : '-');
const goals = {
  'personal chats': '≤ 1.0 %, ≤ 6 wakes/s',
  'personal, minimised': '≤ 0.4 %, ≤ 2 wakes/s',
  'personal, hidden to tray': '≤ 0.4 %, ≤ 2 wakes/s',
  'workspace channel': '≤ 1.5 %',
};
console.log(`pair by pair, min/median/max of ${passes.length} pair(s), each against the static copy of its pair; goal ≤ 6 ms per request`);
console.log(`${'window'.padEnd(26)} ${'CPU %'.padStart(15)} ${'x copy'.padStart(15)} ${'wakes/s'.padStart(15)} ${'requests/30 s'.padStart(13)} ${'ms/request'.padStart(15)}  goal`);
const anchors = passes.map((p) => p.anchor);
console.log(`${'bare, static copy'.padEnd(26)} ${spread(anchors.map((a) => a.cpu), 2).padStart(15)} ${''.padStart(15)} ${spread(anchors.map((a) => a.wakeups), 1).padStart(15)}`);
for (const [i, { name }] of passes[0].program.entries()) {
  const rows = passes.map((p) => ({ program: p.program[i], anchor: p.anchor }));
  const perRequest = rows.filter(({ program }) => program.requests > 0)
    .map(({ program, anchor }) => ((program.cpu - anchor.cpu) / 100) * program.ms / program.requests);
  console.log(`${name.padEnd(26)} ${spread(rows.map((r) => r.program.cpu), 2).padStart(15)} ${spread(rows.filter((r) => r.anchor.cpu > 0).map((r) => r.program.cpu / r.anchor.cpu), 1).padStart(15)}` +
    ` ${spread(rows.map((r) => r.program.wakeups), 1).padStart(15)} ${spread(rows.map((r) => (r.program.requests * 30000) / r.program.ms), 0).padStart(13)}` +
    ` ${spread(perRequest, 1).padStart(15)}  ${goals[name] ?? ''}`);
}
