// Janus for tests and the run command: Debian's janus with a private configuration that loads
// only the VideoRoom plugin and the WebSocket transport, listens on 127.0.0.1 and demands
// tokens signed with a secret made for this run. Stopped by its pid.
import { spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { connect } from 'node:net';

import { freePort, until } from './harness.mjs';

const LIBS = '/usr/lib/x86_64-linux-gnu/janus';

// `iceAddress`: the one address Janus gathers candidates on (127.0.0.2 on an ifb device in a
// private network namespace, see scripts/janus-namespace.sh).
export async function startJanus({ iceAddress = process.env.TAVELO_JANUS_ICE_ADDRESS ?? '127.0.0.2', log = () => {} } = {}) {
  const root = mkdtempSync(join(tmpdir(), 'tavelo-janus-'));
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
  writeFileSync(join(root, 'janus.plugin.videoroom.jcfg'), 'general: {\n}\n');
  const proc = spawn('janus', ['-F', root, '-C', join(root, 'janus.jcfg')], { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  proc.stdout.on('data', (chunk) => { output += chunk; log(String(chunk)); });
  proc.stderr.on('data', (chunk) => { output += chunk; log(String(chunk)); });
  const exited = new Promise((resolve) => proc.on('exit', resolve));
  await until('janus to listen', () => new Promise((resolve) => {
    if (proc.exitCode !== null) throw new Error(`janus exited: ${output.slice(-2000)}`);
    const socket = connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
    socket.on('error', () => resolve(false));
  }), 20000);
  return {
    url: `ws://127.0.0.1:${port}`,
    port,
    secret,
    output: () => output,
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      await Promise.race([exited, new Promise((resolve) => setTimeout(resolve, 5000))]);
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGKILL');
    },
  };
}
