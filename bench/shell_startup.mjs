// Start-up benchmark of the shell: time from process start to the page's load event, and
// resident memory of the whole process tree after idling, for the program and for a bare
// Qt WebEngine window loading the same page; prints both and their ratio, and the program's
// figures again with OpenGL kept where it would choose Qt's software scene graph.
// Usage (inside a display and a session bus): node bench/shell_startup.mjs PROGRAM BARE [RUNS]
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

import { freePort, sleep } from '../tests/support/harness.mjs';
import { processTree } from './process_tree.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', 'tests', 'shell', 'package.json'));
const puppeteer = require('puppeteer-core');
const [program, bare, runsText] = process.argv.slice(2);
const runs = Number(runsText ?? 3);

async function measure(file, extraEnv = {}) {
  const port = await freePort();
  const root = mkdtempSync(join(tmpdir(), 'tavelo-bench-'));
  const dirs = { HOME: 'home', XDG_CONFIG_HOME: 'config', XDG_DATA_HOME: 'data', XDG_CACHE_HOME: 'cache', XDG_RUNTIME_DIR: 'run' };
  const env = { ...process.env, QTWEBENGINE_DISABLE_SANDBOX: '1', QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu', QTWEBENGINE_REMOTE_DEBUGGING: String(port), ...extraEnv };
  for (const [key, dir] of Object.entries(dirs)) {
    env[key] = join(root, dir);
    mkdirSync(env[key], { recursive: true, mode: 0o700 });
  }
  const started = performance.timeOrigin + performance.now();
  const proc = spawn(file, [], { env, stdio: 'ignore' });
  let browser;
  for (;;) {
    try {
      browser = await puppeteer.connect({ browserURL: `http://127.0.0.1:${port}`, defaultViewport: null });
      break;
    } catch { await sleep(20); }
  }
  let loadedAt;
  for (;;) {
    const pages = await browser.pages();
    const page = pages.find((p) => p.url().startsWith('tavelo-app://'));
    if (page) {
      const at = await page.evaluate(() => {
        const [nav] = performance.getEntriesByType('navigation');
        return nav && nav.loadEventEnd > 0 ? performance.timeOrigin + nav.loadEventEnd : 0;
      }).catch(() => 0);
      if (at) { loadedAt = at; break; }
    }
    await sleep(20);
  }
  browser.disconnect();
  await sleep(3000);
  const rss = processTree(proc.pid).rssKiB;
  proc.kill('SIGTERM');
  await new Promise((resolve) => proc.on('exit', resolve));
  return { ms: loadedAt - started, rssMiB: rss / 1024 };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = { program: [], bare: [], openGl: [] };
for (let i = 0; i < runs; i++) {
  results.bare.push(await measure(bare));
  results.program.push(await measure(program));
  results.openGl.push(await measure(program, { QSG_RHI_BACKEND: 'opengl' }));
}
const line = (name, list) => {
  const ms = median(list.map((r) => r.ms));
  const rss = median(list.map((r) => r.rssMiB));
  console.log(`${name.padEnd(22)} start to load ${ms.toFixed(0).padStart(6)} ms   idle RSS ${rss.toFixed(1).padStart(7)} MiB`);
  return { ms, rss };
};
console.log(`shell start-up benchmark, median of ${runs} runs each`);
const b = line('bare Qt WebEngine', results.bare);
const p = line('tavelo-desktop', results.program);
console.log(`ratio program/bare     start to load ${(p.ms / b.ms).toFixed(2)}x      idle RSS ${(p.rss / b.rss).toFixed(2)}x`);
const o = line('tavelo-desktop, OpenGL', results.openGl);
console.log(`ratio with OpenGL kept start to load ${(o.ms / b.ms).toFixed(2)}x      idle RSS ${(o.rss / b.rss).toFixed(2)}x`);
