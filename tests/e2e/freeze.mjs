// A suspend as the end-to-end tests make one: the program's whole process tree stopped, and the
// established TCP connections it holds to given local ports dropped without a word, as a NAT
// or an access point forgets them while a laptop sleeps. The drop is a table of its own that
// matches only those connections, so new ones and everyone else's pass. Needs root (nftables).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

// The pid and every descendant's.
export function processTree(pid) {
  const tree = [pid];
  for (let at = 0; at < tree.length; at += 1) {
    try {
      const tasks = readFileSync(`/proc/${tree[at]}/task/${tree[at]}/children`, 'utf8').trim();
      tree.push(...tasks.split(/\s+/).filter(Boolean).map(Number));
    } catch {
      // gone meanwhile
    }
  }
  return tree;
}

export const signalTree = (pids, signal) => {
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // gone meanwhile
    }
  }
};

// The established connections of these processes to 127.0.0.1 at these ports, as
// [local port, remote port] pairs.
export function connectionsOf(pids, ports) {
  const owners = new Set(pids.map(String));
  const pairs = [];
  const lines = execFileSync('ss', ['-tnpH', 'state', 'established'], { encoding: 'utf8' }).split('\n');
  for (const line of lines) {
    const match = /127\.0\.0\.1:(\d+)\s+127\.0\.0\.1:(\d+)\s+users:\((.*)\)/.exec(line);
    if (!match) continue;
    const [, local, remote, users] = match;
    const pidsOfSocket = [...users.matchAll(/pid=(\d+)/g)].map((m) => m[1]);
    if (ports.includes(Number(remote)) && pidsOfSocket.some((p) => owners.has(p))) pairs.push([Number(local), Number(remote)]);
  }
  return pairs;
}

// Drops every packet of these connections, both ways; returns the function that lifts it.
export function dropConnections(pairs) {
  const table = `tavelo_e2e_cut_${process.pid}`;
  const rules = pairs.flatMap(([local, remote]) => [
    `add rule inet ${table} input tcp sport ${local} tcp dport ${remote} drop`,
    `add rule inet ${table} input tcp sport ${remote} tcp dport ${local} drop`,
  ]);
  const script = [
    `add table inet ${table}`,
    `add chain inet ${table} input { type filter hook input priority -10 ; }`,
    ...rules,
  ].join('\n');
  execFileSync('nft', ['-f', '-'], { input: `${script}\n` });
  return () => execFileSync('nft', ['delete', 'table', 'inet', table]);
}
