#!/usr/bin/env node
// The local service for development and end-to-end tests: HTTPS on 127.0.0.1 with the
// certificate that scripts/make-local-ca.sh made. The program's local build reaches it under
// the real service host names.
// It also runs the realtime messaging service (a private Prosody, realtime/) and the media
// gateway of calls (a private Janus) unless told not to; both listen on loopback only and are
// started again when they die.
// Usage: node server.mjs [--port N] [--tls DIR] [--state FILE.json] [--no-realtime] [--no-media]
//   [--restart-delay-ms N]   (a fixed pause before Prosody is started again, for timed tests)
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { createService } from './service.mjs';
import { Store, defaultData } from './store.mjs';
import { startBackends } from './backends.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const profile = JSON.parse(readFileSync(join(here, 'profile.json'), 'utf8'));
const { values } = parseArgs({
  options: {
    port: { type: 'string', default: String(profile.port) },
    tls: { type: 'string', default: join(here, 'tls') },
    state: { type: 'string' },
    'no-realtime': { type: 'boolean', default: false },
    'no-media': { type: 'boolean', default: false },
    'restart-delay-ms': { type: 'string' },
  },
});

const data = defaultData();
if (values.state) Object.assign(data, JSON.parse(readFileSync(values.state, 'utf8')));
let tls;
try {
  tls = { cert: readFileSync(join(values.tls, 'server.pem')), key: readFileSync(join(values.tls, 'server.key')) };
} catch (error) {
  console.error(`local service: no certificate in ${values.tls} (run scripts/make-local-ca.sh): ${error.message}`);
  process.exit(2);
}

let backends;
try {
  backends = await startBackends({
    realtime: !values['no-realtime'], media: !values['no-media'], log: (line) => console.error(`local service: ${line}`),
    ...(values['restart-delay-ms'] ? { restartDelayMs: Number(values['restart-delay-ms']) } : {}),
  });
} catch (error) {
  console.error(`local service: ${error.message}`);
  process.exit(2);
}
const { realtime, media } = backends;
const service = createService({ store: new Store(data), realtime, media });
const stopServers = () => backends.stop();

const server = createServer(tls, (req, res) => {
  service.handle(req, res).catch((error) => {
    res.destroy(error);
  });
});
// Idle connections stay open for a minute, as a cloud load balancer keeps them; Node's own 5 s
// would close them just as the 5 s polls come back, and no client could reuse one.
server.keepAliveTimeout = 65_000;
server.on('upgrade', (req, socket, head) => service.upgrade(req, socket, head));
server.on('error', async (error) => {
  console.error(`local service: ${error.message}`);
  await stopServers();
  process.exit(1);
});
server.listen(Number(values.port), '127.0.0.1', () => {
  console.log(`local service listening on https://localhost:${server.address().port}`);
});
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    server.close();
    server.closeAllConnections();
    service.close();
    await stopServers();
    process.exit(0);
  });
}
