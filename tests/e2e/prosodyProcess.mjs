// The local service's Prosody as a process the end-to-end tests kill: found among the service's
// children, and asked whether it lives and listens.
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';

// The service's Prosody: its pid and the configuration it runs with.
export function prosodyOfService(servicePid) {
  const children = readFileSync(`/proc/${servicePid}/task/${servicePid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
  for (const pid of children) {
    const args = readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
    const at = args.indexOf('--config');
    if (args.some((arg) => arg.includes('prosody')) && at >= 0) {
      const config = args[at + 1];
      const port = Number(/http_ports = \{ (\d+) \}/.exec(readFileSync(config, 'utf8'))?.[1]);
      return { pid: Number(pid), config, port };
    }
  }
  throw new Error(`no Prosody among the service's children ${children.join(', ')}`);
}

export const listening = (port) => new Promise((resolve) => {
  const socket = connect(port, '127.0.0.1');
  socket.once('connect', () => {
    socket.destroy();
    resolve(true);
  });
  socket.once('error', () => resolve(false));
});

// Whether a process lives (a zombie does not).
export function running(pid) {
  try {
    return !/^\S+ \(.*\) Z/.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return false;
  }
}
