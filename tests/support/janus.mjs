// Janus for tests and the run command: Debian's janus with a private configuration that loads
// only the VideoRoom plugin and the WebSocket transport, listens on 127.0.0.1 and demands
// tokens signed with a secret made for this run. Restarted when it dies, stopped by its pid.
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { networkInterfaces, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { connect } from 'node:net';

import { freePort, until } from './harness.mjs';
import { running, supervise } from './supervisor.mjs';

const LIBS = '/usr/lib/x86_64-linux-gnu/janus';
const SHIM_SOURCE = join(dirname(fileURLToPath(import.meta.url)), 'janus_loopback_shim.c');

// 127.0.0.2 where a device carries it (a private network namespace, as the media and
// end-to-end scripts make), else 127.0.0.1 with the loopback shim.
function defaultIceAddress() {
  const carried = Object.values(networkInterfaces()).flat().some((entry) => entry?.address === '127.0.0.2');
  return carried ? '127.0.0.2' : '127.0.0.1';
}

// `iceAddress`: the one address Janus gathers candidates on. Janus never gathers on a loopback
// interface, so 127.0.0.1 needs the shim that hides the interface's loopback flag from it; the
// page must then allow loopback in its peer connections.
// When Janus ends without `stop`, it is started again on the same configuration and port and
// `onRestart` is told (its rooms and sessions are gone); `report` receives the restart lines.
export async function startJanus({ iceAddress = process.env.TAVELO_JANUS_ICE_ADDRESS ?? defaultIceAddress(), log = () => {}, onRestart, report } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tavelo-janus-'));
  const env = { ...process.env };
  if (iceAddress === '127.0.0.1') {
    const shim = join(root, 'janus_loopback_shim.so');
    execFileSync('cc', ['-shared', '-fPIC', '-O2', '-o', shim, SHIM_SOURCE, '-ldl']);
    env.LD_PRELOAD = shim;
  }
  const plugins = join(root, 'plugins');
  const transports = join(root, 'transports');
  mkdirSync(plugins);
  mkdirSync(transports);
  symlinkSync(join(LIBS, 'plugins', 'libjanus_videoroom.so'), join(plugins, 'libjanus_videoroom.so'));
  symlinkSync(join(LIBS, 'transports', 'libjanus_websockets.so'), join(transports, 'libjanus_websockets.so'));
  const port = await freePort();
  const secret = randomBytes(24).toString('base64url');
  writeFileSync(join(root, 'janus.jcfg'), `general: {
  configs_folder = "${root}"
  plugins_folder = "${plugins}"
  transports_folder = "${transports}"
  events_folder = "${root}/events"
  loggers_folder = "${root}/loggers"
  debug_level = 3
  admin_secret = "${randomBytes(24).toString('base64url')}"
  token_auth = true
  token_auth_secret = "${secret}"
  session_timeout = 60
}
media: {
  ipv6 = false
  rtp_port_range = "40000-40999"
}
nat: {
  ice_enforce_list = "${iceAddress}"
  ignore_mdns = true
}
`);
  writeFileSync(join(root, 'janus.transport.websockets.jcfg'), `general: {
  json = "indented"
  ws = true
  ws_port = ${port}
  ws_ip = "127.0.0.1"
  wss = false
}
admin: {
  admin_ws = false
  admin_wss = false
}
`);
  // Only holders of the admin key (the media service) create rooms.
  const adminKey = randomBytes(24).toString('base64url');
  writeFileSync(join(root, 'janus.plugin.videoroom.jcfg'), `general: {\n  admin_key = "${adminKey}"\n}\n`);
  let output = '';
  const launch = async () => {
    const proc = spawn('janus', ['-F', root, '-C', join(root, 'janus.jcfg')], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const run = running(proc);
    proc.stdout.on('data', (chunk) => { output += chunk; log(String(chunk)); });
    proc.stderr.on('data', (chunk) => { output += chunk; log(String(chunk)); });
    try {
      await until('janus to listen', () => new Promise((resolve) => {
        if (proc.exitCode !== null || proc.signalCode !== null) throw new Error(`janus exited: ${output.slice(-2000)}`);
        const socket = connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
        socket.on('error', () => resolve(false));
      }), 20000);
    } catch (error) {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
      await run.exited;
      throw error;
    }
    return run;
  };
  const supervisor = await supervise({ name: 'janus', launch, onRestart, ...(report ? { log: report } : {}) });
  return {
    iceAddress,
    url: `ws://127.0.0.1:${port}`,
    port,
    secret,
    adminKey,
    get pid() { return supervisor.pid; },
    output: () => output,
    stop: () => supervisor.stop(),
  };
}
