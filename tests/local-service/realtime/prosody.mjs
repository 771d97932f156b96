// A private Prosody for the local service and the tests: XMPP over WebSocket on 127.0.0.1 only,
// with its own config, data and log folders, its own ports, the HMAC password module and one
// external component through which the service pushes headlines. Started as a child process,
// restarted when it dies, and stopped by its pid.
import { spawn } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from '../../support/harness.mjs';
import { running, supervise } from '../../support/supervisor.mjs';

const here = dirname(fileURLToPath(import.meta.url));

const lua = (text) => JSON.stringify(String(text));

function configText({ dir, domain, component, secret, componentSecret, httpPort, componentPort }) {
  return `-- Written by the local service for one run.
run_as_root = true
pidfile = ${lua(join(dir, 'prosody.pid'))}
data_path = ${lua(join(dir, 'data'))}
certificates = ${lua(join(dir, 'certs'))}
plugin_paths = { ${lua(join(dir, 'plugins'))} }
log = { { levels = { min = "info" }, to = "file", filename = ${lua(join(dir, 'prosody.log'))} } }
interfaces = { "127.0.0.1" }
local_interfaces = { "127.0.0.1" }
c2s_ports = { }
c2s_direct_tls_ports = { }
s2s_ports = { }
http_ports = { ${httpPort} }
http_interfaces = { "127.0.0.1" }
https_ports = { }
component_ports = { ${componentPort} }
component_interfaces = { "127.0.0.1" }
http_default_host = ${lua(domain)}
-- The page's client authenticates with PLAIN; TLS ends in front of Prosody.
consider_websocket_secure = true
modules_enabled = { "disco", "roster", "saslauth", "ping", "presence", "websocket", "tavelo_push" }
modules_disabled = { "s2s", "tls", "offline", "dialback", "posix" }
storage = "memory"
authentication = "tavelo_hmac"
tavelo_realtime_secret = ${lua(secret)}

VirtualHost ${lua(domain)}

-- The service's headlines come from the realtime domain itself.
Component ${lua(component)}
  component_secret = ${lua(componentSecret)}
  validate_from_addresses = false
`;
}

function waitForPort(port, child, deadlineMs) {
  const started = Date.now();
  return new Promise((resolve, reject) => {
    const attempt = () => {
      if (child.exitCode !== null || child.signalCode !== null) {
        reject(new Error(`prosody ended (${child.signalCode ?? `status ${child.exitCode}`})`));
        return;
      }
      const socket = connect(port, '127.0.0.1');
      socket.once('connect', () => {
        socket.destroy();
        resolve();
      });
      socket.once('error', () => {
        socket.destroy();
        if (Date.now() - started > deadlineMs) reject(new Error(`prosody did not listen on ${port}`));
        else setTimeout(attempt, 50);
      });
    };
    attempt();
  });
}

// Starts Prosody; resolves once both its WebSocket and its component port accept connections.
// When it ends without `stop`, it is started again on the same configuration and ports
// (`onEnd` and `onRestart` are told), so the service recovers as a deployment would; `restartDelayMs` fixes
// the pause before that, which otherwise doubles with quick deaths.
export async function startProsody({ domain, component, secret, componentSecret, program = 'prosody', onEnd, onRestart, log: report, restartDelayMs }) {
  const dir = mkdtempSync(join(tmpdir(), 'tavelo-prosody-'));
  mkdirSync(join(dir, 'data'));
  mkdirSync(join(dir, 'plugins'));
  mkdirSync(join(dir, 'certs'));
  for (const plugin of ['mod_auth_tavelo_hmac.lua', 'mod_tavelo_push.lua']) copyFileSync(join(here, plugin), join(dir, 'plugins', plugin));
  const httpPort = await freePort();
  const componentPort = await freePort();
  const config = join(dir, 'prosody.cfg.lua');
  writeFileSync(config, configText({ dir, domain, component, secret, componentSecret, httpPort, componentPort }), { mode: 0o600 });
  const log = () => {
    try {
      return readFileSync(join(dir, 'prosody.log'), 'utf8').slice(-4000);
    } catch {
      return '';
    }
  };
  const launch = async () => {
    const child = spawn(program, ['-F', '--config', config], { stdio: ['ignore', 'ignore', 'pipe'] });
    const run = running(child);
    let stderr = '';
    child.stderr.on('data', (chunk) => {
      stderr = (stderr + chunk).slice(-4000);
    });
    child.once('error', () => {});
    try {
      await waitForPort(httpPort, child, 10_000);
      await waitForPort(componentPort, child, 10_000);
    } catch (error) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
      await run.exited;
      const detail = `${stderr}${log()}`.trim();
      throw new Error(`${error.message}${detail ? `: ${detail}` : ''}`);
    }
    return run;
  };
  let supervisor;
  try {
    const pauses = restartDelayMs === undefined ? {} : { firstDelayMs: restartDelayMs, maxDelayMs: restartDelayMs };
    supervisor = await supervise({ name: 'prosody', launch, onEnd, onRestart, ...pauses, ...(report ? { log: report } : {}) });
  } catch (error) {
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  const stop = async () => {
    await supervisor.stop();
    rmSync(dir, { recursive: true, force: true });
  };
  return {
    get pid() { return supervisor.pid; },
    httpPort, componentPort, dir, log, stop,
  };
}
