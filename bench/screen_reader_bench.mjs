// What the page's accessibility tree costs, with and without a screen reader: for each window
// (--window NAME=PROGRAM[,reader][,VAR=VALUE...], run one after another) a long list, 200
// messages arriving at 20 a second in the open conversation, then the workspace's chat list of
// over a hundred rows opened and left five times, each with the CPU of the whole process tree
// (core seconds) and its resident memory at the end; `reader` turns the desktop's screen reader
// on before the window starts. Prints the figures; never fails on them.
// Usage (inside a display and a session bus, the local service's port free):
//   node bench/screen_reader_bench.mjs --window NAME=PROGRAM[,...] ... [--tls DIR]
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';
import { parseArgs } from 'node:util';

import { sleep, until } from '../tests/support/harness.mjs';
import {
  cpuBetween, launch, localService, processTree, root, selectWorkspace, signIn, unlockKeyring, windowEnvironment,
} from './local_program.mjs';

const { values: options } = parseArgs({
  options: {
    window: { type: 'string', multiple: true, default: [] },
    tls: { type: 'string' },
    workspace: { type: 'string', default: 'ws-local-nordlicht' },
  },
});
const local = localService(options.tls);
const service = local.call;
const reader = join(root, 'tests', 'e2e', 'screenReader.py');

// Core seconds of the tree while `work` runs, and its memory after.
async function cost(app, work) {
  const before = processTree(app.proc.pid);
  const started = performance.now();
  await work();
  await sleep(3000);
  const ms = performance.now() - started;
  const after = processTree(app.proc.pid);
  return { coreSeconds: (cpuBetween(before, after, ms).percent * ms) / 100000, rssMiB: after.rssKiB / 1024, seconds: ms / 1000 };
}

async function measure(name, program, readerOn, extra) {
  const env = windowEnvironment(local.caFile, 'tavelo-reader-bench-', extra);
  execFileSync('/usr/bin/python3', [reader, 'switch', readerOn ? 'on' : 'off'], { env });
  await service('POST', '/__local/reset');
  await unlockKeyring(env);
  const app = await launch(program, env);
  try {
    await signIn(app);
    await app.page.waitForSelector('[data-message-id="msg-3"]', { timeout: 60000 });
    await sleep(3000);
    const burst = await cost(app, async () => {
      let last = '';
      for (let i = 0; i < 200; i += 1) {
        const next = sleep(50);
        last = (await service('POST', '/__local/conversations/local-conversation-1/incoming', { messageText: `Lang ${i}` })).body.messageId;
        await next;
      }
      await until('the last message', () => app.page.$(`[data-message-id="${last}"]`), 60000);
    });
    await selectWorkspace(app, options.workspace);
    await app.page.waitForSelector('.dock-item[data-section="chats"]', { timeout: 30000 });
    const rows = await cost(app, async () => {
      for (let i = 0; i < 5; i += 1) {
        await app.page.click('.dock-item[data-section="channels"]');
        await sleep(1000);
        await app.page.click('.dock-item[data-section="chats"]');
        await until('the chat list', () => app.page.evaluate(() => document.querySelectorAll('.thread-row[data-row-key]').length > 100), 30000);
      }
    });
    return { name, burst, rows };
  } catch (error) {
    console.error(app.log().slice(-3000));
    throw error;
  } finally {
    await app.stop();
  }
}

const results = [];
const stopService = await local.start();
try {
  for (const spec of options.window) {
    const [name, rest] = spec.split(/=(.*)/s);
    const [program, ...flags] = rest.split(',');
    const extra = Object.fromEntries(flags.filter((flag) => flag.includes('=')).map((flag) => flag.split(/=(.*)/s).slice(0, 2)));
    results.push(await measure(name, program, flags.includes('reader'), extra));
  }
} finally {
  execFileSync('/usr/bin/python3', [reader, 'switch', 'off']);
  await stopService();
}

console.log('screen-reader benchmark: core seconds of the process tree, resident MiB after');
console.log(`${'window'.padEnd(34)} ${'200 arrivals'.padStart(12)} ${'MiB'.padStart(6)} ${'chat list x5'.padStart(12)} ${'MiB'.padStart(6)}`);
for (const r of results) {
  console.log(`${r.name.padEnd(34)} ${r.burst.coreSeconds.toFixed(2).padStart(12)} ${r.burst.rssMiB.toFixed(0).padStart(6)} ${r.rows.coreSeconds.toFixed(2).padStart(12)} ${r.rows.rssMiB.toFixed(0).padStart(6)}`);
}
