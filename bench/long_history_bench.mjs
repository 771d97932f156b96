// A long conversation: N messages seeded through the local service, loaded page by page with
// "Ältere Nachrichten laden" (click to drawn rows), then scrolled S screens (frame times), with
// the memory the loaded list added. The anchor, measured in the same run: the same rows as
// static HTML in a bare Qt WebEngine window, with the program's style sheet and list size,
// inserted 50 at a time at the top and scrolled the same way. Prints the figures; never fails
// on them.
// Usage (inside a display and a session bus, the local service's port free):
//   node bench/long_history_bench.mjs --program P --bare B [--messages 5000] [--screens 50]
//     [--rounds 1] [--tls DIR]
import { parseArgs } from 'node:util';

import { until } from '../tests/support/harness.mjs';
import { launch, localService, processTree, signIn, unlockKeyring, windowEnvironment } from './local_program.mjs';

const { values: options } = parseArgs({
  options: {
    program: { type: 'string' },
    bare: { type: 'string' },
    messages: { type: 'string', default: '5000' },
    screens: { type: 'string', default: '50' },
    rounds: { type: 'string', default: '1' },
    tls: { type: 'string' },
  },
});
const count = Number(options.messages);
const screens = Number(options.screens);
const PAGE = 50;
// Every page, and a few over for the first page and the outbox: the paging loops stop there.
const maxPages = Math.ceil(count / PAGE) + 3;
const CONVERSATION = 'local-conversation-1';
const local = localService(options.tls);
const service = local.call;

// The history, older than what the conversation holds: lengths vary as real messages do.
async function seed() {
  // A message of the counterpart brings the sample conversations back after the reset.
  await service('POST', `/__local/conversations/${CONVERSATION}/incoming`, { messageText: 'Hallo!' });
  const { body: state } = await service('GET', '/__local/state');
  const held = state.messages[CONVERSATION] ?? [];
  const oldest = Math.min(Date.now(), ...held.map((m) => Date.parse(m.sendTimestampUtc)).filter(Number.isFinite));
  const words = 'Guten Morgen, wie war das Treffen gestern? Ich schicke dir die Unterlagen später noch einmal.'.split(' ');
  const history = Array.from({ length: count }, (_, i) => ({
    messageId: `msg-history-${i}`,
    isOutgoing: i % 3 === 0,
    messageText: `${i}: ${words.slice(0, 3 + ((i * 7) % words.length)).join(' ')}${i % 11 === 0 ? ` ${words.join(' ')}` : ''}`,
    sendTimestampUtc: new Date(oldest - (count - i) * 60_000).toISOString(),
    senderPseudo: 'lena',
    isRead: true,
    receiverReactions: i % 13 === 0 ? ['👍'] : [],
  }));
  const { status } = await service('POST', '/__local/state', { messages: { ...state.messages, [CONVERSATION]: [...history, ...held] } });
  if (status !== 200) throw new Error(`seeding answered ${status}`);
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
const percentile = (list, p) => [...list].sort((a, b) => a - b)[Math.min(list.length - 1, Math.floor(list.length * p))];

// In the page: scrolls the list from its top down `screens` screens, an eighth of a screen a
// frame, and returns each frame's time.
function scrollFrames(selector, screens) {
  const list = document.querySelector(selector);
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  return (async () => {
    list.scrollTop = 0;
    await frame();
    await frame();
    const times = [];
    let last = performance.now();
    for (let i = 0; i < screens * 8; i += 1) {
      list.scrollTop += list.clientHeight / 8;
      await frame();
      const now = performance.now();
      times.push(now - last);
      last = now;
    }
    return times;
  })();
}

async function domNodes(page) {
  const session = await page.createCDPSession();
  try {
    return (await session.send('Memory.getDOMCounters')).nodes;
  } finally {
    await session.detach();
  }
}

async function measureProgram(env) {
  const app = await launch(options.program, env);
  try {
    await signIn(app);
    await app.page.waitForSelector('.message-list [data-message-id]', { timeout: 60000 });
    await app.page.waitForSelector('.message-list__older', { timeout: 60000 });
    const rssBefore = processTree(app.proc.pid).rssKiB;
    // Click to drawn: the button is back (or gone) and the next frame is drawn.
    const pages = await app.page.evaluate(async (limit) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const times = [];
      for (let page = 0; page < limit; page += 1) {
        const button = document.querySelector('.message-list__older');
        if (!button) break;
        if (button.disabled) {
          await frame();
          continue;
        }
        const start = performance.now();
        button.click();
        for (let frames = 0; frames < 100_000; frames += 1) {
          await frame();
          const now = document.querySelector('.message-list__older');
          if (!now || !now.disabled) break;
        }
        await frame();
        times.push(performance.now() - start);
      }
      return times;
    }, maxPages);
    const loaded = await app.page.$$eval('.message-list [data-message-id]', (rows) => rows.length);
    const rows = await app.page.$$eval('.message-list [data-message-id]', (found) => found.map((row) => row.outerHTML));
    const box = await app.page.$eval('.message-list', (list) => ({ width: list.clientWidth, height: list.clientHeight }));
    const rssAfter = processTree(app.proc.pid).rssKiB;
    const nodes = await domNodes(app.page);
    const frames = await app.page.evaluate(scrollFrames, '.message-list', screens);
    const done = await app.page.evaluate(() => !document.querySelector('.message-list__older'));
    return { pages, frames, growthMiB: (rssAfter - rssBefore) / 1024, nodes, rows, box, drawn: loaded, done };
  } catch (error) {
    console.error(app.log().slice(-3000));
    throw error;
  } finally {
    await app.stop();
  }
}

// The same rows as static HTML: a list of the program's size, filled 50 rows at a time at the
// top (the engine's own scroll anchoring keeps the view), as a page without any script would.
async function measureStatic(env, { rows, box }) {
  const bare = await launch(options.bare, env);
  try {
    await until('the bare page to load', () => bare.page.evaluate(() => document.readyState === 'complete'));
    await bare.page.evaluate((size) => {
      const list = document.createElement('section');
      list.className = 'message-list';
      Object.assign(list.style, { position: 'fixed', left: '0', top: '0', width: `${size.width}px`, height: `${size.height}px`, zIndex: '10', background: 'var(--surface, white)' });
      const view = document.createElement('div');
      view.className = 'conversation-view';
      view.append(list);
      document.body.replaceChildren(view);
    }, box);
    const rssBefore = processTree(bare.proc.pid).rssKiB;
    const pages = await bare.page.evaluate(async (templates, total, size, limit) => {
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const list = document.querySelector('.message-list');
      const times = [];
      let made = 0;
      for (let page = 0; page < limit && made < total; page += 1) {
        const start = performance.now();
        const holder = document.createElement('div');
        const html = [];
        for (let i = 0; i < size && made < total; i += 1, made += 1) html.push(templates[made % templates.length]);
        holder.innerHTML = html.join('');
        list.prepend(...holder.children);
        await frame();
        await frame();
        times.push(performance.now() - start);
      }
      return times;
    }, rows, count, PAGE, maxPages);
    const rssAfter = processTree(bare.proc.pid).rssKiB;
    const nodes = await domNodes(bare.page);
    const frames = await bare.page.evaluate(scrollFrames, '.message-list', screens);
    return { pages, frames, growthMiB: (rssAfter - rssBefore) / 1024, nodes };
  } finally {
    await bare.stop();
  }
}

const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : '-');
function report(round, program, anchor) {
  const line = (name, a, b, digits = 0) =>
    console.log(`${name.padEnd(30)} ${a.toFixed(digits).padStart(10)} ${b.toFixed(digits).padStart(12)} ${ratio(a, b).padStart(7)}`);
  console.log(`long history benchmark, round ${round}: ${count} messages in pages of ${PAGE}, ${screens} screens scrolled` +
    `${program.done ? '' : ' (the program did not reach the oldest page)'}`);
  console.log(`${''.padEnd(30)} ${'program'.padStart(10)} ${'static rows'.padStart(12)} ${'ratio'.padStart(7)}`);
  line('older page, first (ms)', program.pages[0] ?? 0, anchor.pages[0] ?? 0);
  line('older page, median (ms)', median(program.pages), median(anchor.pages));
  line('older page, last (ms)', program.pages.at(-1) ?? 0, anchor.pages.at(-1) ?? 0);
  line('older page, slowest (ms)', Math.max(...program.pages), Math.max(...anchor.pages));
  const sum = (list) => list.reduce((a, b) => a + b, 0) / 1000;
  line('whole history (s)', sum(program.pages), sum(anchor.pages), 1);
  line('scroll frame, median (ms)', median(program.frames), median(anchor.frames), 1);
  line('scroll frame, p95 (ms)', percentile(program.frames, 0.95), percentile(anchor.frames, 0.95), 1);
  line('memory added by the list (MiB)', program.growthMiB, anchor.growthMiB, 1);
  line('DOM nodes after loading', program.nodes, anchor.nodes);
  console.log(`(program: ${program.pages.length} older pages, ${program.drawn} rows drawn at the end; static: ${anchor.pages.length} inserts;` +
    ' memory: resident memory of each process tree)');
}

const stopService = await local.start();
try {
  for (let round = 1; round <= Number(options.rounds); round += 1) {
    await service('POST', '/__local/reset');
    await seed();
    const env = windowEnvironment(local.caFile, 'tavelo-history-program-');
    await unlockKeyring(env);
    const program = await measureProgram(env);
    const anchor = await measureStatic(windowEnvironment(local.caFile, 'tavelo-history-bare-'), program);
    report(round, program, anchor);
  }
} finally {
  await stopService();
}
