// The CPU and memory of a process tree, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

const ticksPerSecond = 100;

// Every process below `pid` with its threads: CPU ticks and context switches (each one a
// wake-up or a preemption) per thread, and resident memory.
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
        const status = readFileSync(`/proc/${next}/task/${tid}/status`, 'utf8');
        const switches = Number(status.match(/^voluntary_ctxt_switches:\s+(\d+)/m)?.[1] ?? 0)
          + Number(status.match(/^nonvoluntary_ctxt_switches:\s+(\d+)/m)?.[1] ?? 0);
        threads.set(`${next}/${tid}`, { name, ticks: Number(fields[11]) + Number(fields[12]), switches });
      }
    } catch { /* gone */ }
    queue.push(...(children.get(next) ?? []));
  }
  return { threads, rssKiB };
}

// CPU of a tree between two snapshots, in % of one core, its context switches per second (a
// thread that is not running counts once each time it wakes), with the busiest thread names by
// CPU and by wake-ups. Threads whose name matches `leaveOut` (a measuring tool's own) count
// apart, as `leftOut`.
export function cpuBetween(before, after, ms, { leaveOut } = {}) {
  const byName = new Map();
  const wakesByName = new Map();
  let total = 0;
  let apart = 0;
  let wakes = 0;
  for (const [key, { name, ticks, switches }] of after.threads) {
    if (leaveOut?.test(name)) {
      apart += Math.max(0, ticks - (before.threads.get(key)?.ticks ?? 0));
      continue;
    }
    const woke = switches - (before.threads.get(key)?.switches ?? 0);
    if (woke > 0) {
      wakes += woke;
      wakesByName.set(name, (wakesByName.get(name) ?? 0) + woke);
    }
    const spent = ticks - (before.threads.get(key)?.ticks ?? 0);
    if (spent <= 0) continue;
    total += spent;
    byName.set(name, (byName.get(name) ?? 0) + spent);
  }
  const percent = (ticks) => (ticks / ticksPerSecond) * 100000 / ms;
  const perSecond = (count) => (count * 1000) / ms;
  const top = (map, figure) => [...map].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([name, value]) => `${name} ${figure(value)}`);
  return {
    percent: percent(total),
    leftOut: percent(apart),
    wakeups: perSecond(wakes),
    busiest: top(byName, (ticks) => percent(ticks).toFixed(1)),
    wakeful: top(wakesByName, (count) => perSecond(count).toFixed(1)),
  };
}
