// The CPU and memory of a process tree, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

const ticksPerSecond = 100;

// Every process below `pid` with its threads: CPU ticks per thread, and resident memory.
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  const threads = new Map();
  let rssKiB = 0;
  const queue = [pid];
  while (queue.length) {
    const next = queue.pop();
    try {
      rssKiB += Number(readFileSync(`/proc/${next}/status`, 'utf8').match(/^VmRSS:\s+(\d+)/m)?.[1] ?? 0);
      for (const tid of readdirSync(`/proc/${next}/task`)) {
        const stat = readFileSync(`/proc/${next}/task/${tid}/stat`, 'utf8');
        const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')).replace(/[-:]?\d+$/, '');
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        threads.set(`${next}/${tid}`, { name, ticks: Number(fields[11]) + Number(fields[12]) });
      }
    } catch { /* gone */ }
    queue.push(...(children.get(next) ?? []));
  }
  return { threads, rssKiB };
}

// CPU of a tree between two snapshots, in % of one core, with the busiest thread names.
// Threads whose name matches `leaveOut` (a measuring tool's own) count apart, as `leftOut`.
export function cpuBetween(before, after, ms, { leaveOut } = {}) {
  const byName = new Map();
  let total = 0;
  let apart = 0;
  for (const [key, { name, ticks }] of after.threads) {
    const spent = ticks - (before.threads.get(key)?.ticks ?? 0);
    if (spent <= 0) continue;
    if (leaveOut?.test(name)) apart += spent;
    else total += spent;
    byName.set(name, (byName.get(name) ?? 0) + spent);
  }
  const percent = (ticks) => (ticks / ticksPerSecond) * 100000 / ms;
  const busiest = [...byName].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([name, ticks]) => `${name} ${percent(ticks).toFixed(1)}`);
  return { percent: percent(total), leftOut: percent(apart), busiest };
}
