// A suspend as the end-to-end tests make one: the program's whole process tree stopped, and the
// established TCP connections it holds to given local ports dropped without a word, as a NAT
// or an access point forgets them while a laptop sleeps. The drop is a table of its own that
// matches only those connections, so new ones and everyone else's pass. Needs root (nftables).
// And logind's word that the sleep ended, from a stand-in on a private system bus.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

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

// A private system bus with a stand-in logind on it, for a program whose environment names the
// bus; `wake` announces the end of a sleep as logind does.
export async function fakeLogind(env) {
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const address = await firstLine(bus, 'dbus-daemon');
  // Debian's Python, which has the GLib bindings.
  const logind = spawn('/usr/bin/python3', [fileURLToPath(new URL('./fakeLogind.py', import.meta.url))], {
    env: { ...env, DBUS_SYSTEM_BUS_ADDRESS: address }, stdio: ['pipe', 'pipe', 'inherit'],
  });
  await firstLine(logind, 'the stand-in logind').catch((error) => {
    bus.kill('SIGTERM');
    throw error;
  });
  const ended = (proc) => new Promise((resolve) => (proc.exitCode !== null ? resolve() : proc.on('exit', resolve)));
  return {
    address,
    wake: () => logind.stdin.write('wake\n'),
    async stop() {
      logind.stdin.end();
      await ended(logind);
      if (bus.exitCode === null) bus.kill('SIGTERM');
      await ended(bus);
    },
  };
}

function firstLine(proc, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    proc.stdout.on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.split('\n')[0].trim());
    });
    proc.on('exit', (code) => reject(new Error(`${what} ended (${code})`)));
  });
}
