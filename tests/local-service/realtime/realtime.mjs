// The realtime messaging service of the local profile: a private Prosody behind the local
// service's HTTPS port, sessions with HMAC-signed expiring passwords, and headlines pushed
// from the realtime domain. Both the personal and the workspace session calls use it.
import { createHash, createHmac, randomBytes } from 'node:crypto';
import { connect } from 'node:net';
import { startProsody } from './prosody.mjs';

// The front end's compiled-in realtime host; the local profile resolves it to the local service.
export const REALTIME_DOMAIN = 'realtime.fenro.cloud';
export const WEBSOCKET_PATH = '/xmpp-websocket';
// Must match the password module's window.
const WINDOW_MS = 300_000;
// A push meets a dead component connection only around a server restart.
const PUSH_ATTEMPTS = 5;
const PUSH_RETRY_MS = 100;
// The push module's answer comes within milliseconds; a dead connection does not answer.
const PUSH_ANSWER_MS = 2000;
const PUSH_NS = 'urn:tavelo:local:push';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const hex = (bytes) => randomBytes(bytes).toString('hex');
const userTag = (kind, id) => createHash('sha256').update(`${kind}:${id}`).digest('hex').slice(0, 32);

// User names by the session rules of the two sides: "<prefix>-<word>-<32 hex>".
export const personalUsername = (userId) => `tvp-local-${userTag('personal', userId)}`;
export const workspaceUsername = (workspaceId, userId) => `tvr-local-${userTag('workspace', `${workspaceId}\n${userId}`)}`;

export async function startRealtime({ domain = REALTIME_DOMAIN, program, log, restartDelayMs } = {}) {
  const secret = hex(32);
  const componentSecret = hex(32);
  const pushDomain = `push.${domain}`;

  // One component connection, opened on the first push. Its package is loaded then too, so
  // the service runs without it until something pushes. A lost connection (Prosody ended or
  // was started again) is dropped, and the next push opens a new one. The server's end drops a
  // connection opened before it, should its loss not have been seen yet: one opened since can
  // only be the new server's.
  let pusher;
  let generation = 0;
  const dropPusher = (connection) => {
    if (pusher !== connection) return;
    pusher = undefined;
    connection.drop();
    connection.then((entity) => entity.stop()).catch(() => {});
  };
  function pushConnection() {
    if (pusher) return pusher;
    const opened = generation;
    // Settles (as a failure) once the connection is dropped: a push waiting on it tries anew.
    let drop;
    const dropped = new Promise((resolve, reject) => { drop = () => reject(new Error('the push connection was dropped')); });
    dropped.catch(() => {});
    const connection = (async () => {
      const { component } = await import('@xmpp/component');
      const entity = component({ service: `xmpp://127.0.0.1:${prosody.componentPort}`, domain: pushDomain, password: componentSecret });
      // The next push reconnects; the library's own single retry would only race it.
      entity.reconnect.stop();
      entity.on('error', () => {});
      entity.on('disconnect', () => dropPusher(connection));
      // A server that takes the connection but never answers does not hold the pushes up.
      const started = entity.start();
      started.catch(() => {});
      await Promise.race([started, dropped, sleep(PUSH_ANSWER_MS).then(() => { throw new Error('the push connection did not come online'); })]);
      return entity;
    })();
    connection.drop = drop;
    connection.dropped = dropped;
    connection.generation = opened;
    pusher = connection;
    connection.catch(() => dropPusher(connection));
    return connection;
  }

  const prosody = await startProsody({
    domain, component: pushDomain, secret, componentSecret, program, log, restartDelayMs,
    onEnd: () => {
      generation += 1;
      if (pusher && pusher.generation < generation) dropPusher(pusher);
    },
  });

  // A session record as the session calls answer it; `now` only for tests.
  function issueSession(username, now = Date.now()) {
    const window = Math.floor(now / WINDOW_MS);
    return {
      domain,
      service: `wss://${domain}${WEBSOCKET_PATH}`,
      resource: `desktop-${hex(8)}`,
      username,
      password: createHmac('sha256', secret).update(`${username}:${window}`).digest('hex'),
      expiresAtUtc: new Date((window + 2) * WINDOW_MS).toISOString(),
    };
  }

  // A headline from the realtime domain to every online resource of the user name; resolves to
  // how many sessions took it, 0 when none is online (the server keeps no headline). Prosody's
  // push module delivers it and answers, so the count is the server's own. A connection found
  // dead (the server restarted under it) is replaced and the send tried again, so a session
  // online on the new server gets the headline.
  async function pushHeadline(username, body) {
    const { xml } = await import('@xmpp/component');
    for (let attempt = 1; ; attempt += 1) {
      const connection = pushConnection();
      try {
        const entity = await connection;
        try {
          const request = entity.iqCaller.set(xml('deliver', { xmlns: PUSH_NS }, xml('body', {}, body)), `${username}@${domain}`, PUSH_ANSWER_MS);
          request.catch(() => {});
          const answer = await Promise.race([request, connection.dropped]);
          return Number(answer?.attrs.sessions) || 0;
        } catch (error) {
          if (error.condition === 'recipient-unavailable') return 0;
          throw error;
        }
      } catch (error) {
        dropPusher(connection);
        if (attempt === PUSH_ATTEMPTS) throw error;
        await sleep(PUSH_RETRY_MS);
      }
    }
  }

  // A slow line for tests: every byte of the realtime connections, open ones too, takes half
  // this long each way.
  let roundTripMs = 0;
  const setRoundTrip = (ms) => { roundTripMs = ms; };

  // Bytes as they come, each chunk held for half the round trip; a shorter delay set meanwhile
  // does not let a later chunk overtake an earlier one.
  function relay(from, to) {
    const queue = [];
    let timer;
    const drain = () => {
      timer = undefined;
      while (queue.length > 0 && queue[0].at <= Date.now()) to.write(queue.shift().chunk);
      if (queue.length > 0) timer = setTimeout(drain, queue[0].at - Date.now());
    };
    from.on('data', (chunk) => {
      if (roundTripMs === 0 && queue.length === 0) {
        to.write(chunk);
        return;
      }
      queue.push({ chunk, at: Math.max(Date.now() + roundTripMs / 2, queue.at(-1)?.at ?? 0) });
      timer ??= setTimeout(drain, queue[0].at - Date.now());
    });
    from.on('close', () => clearTimeout(timer));
  }

  // Hands a WebSocket upgrade for the realtime host on to Prosody.
  function proxyUpgrade(req, socket, head) {
    const upstream = connect(prosody.httpPort, '127.0.0.1', () => {
      const headers = Object.entries(req.headers).map(([name, value]) => `${name}: ${value}`);
      upstream.write(`${req.method} ${req.url} HTTP/1.1\r\n${headers.join('\r\n')}\r\n\r\n`);
      if (head?.length) upstream.write(head);
      relay(upstream, socket);
      relay(socket, upstream);
    });
    const close = () => {
      upstream.destroy();
      socket.destroy();
    };
    upstream.on('error', close);
    socket.on('error', close);
    upstream.on('close', () => socket.destroy());
    socket.on('close', () => upstream.destroy());
  }

  async function stop() {
    const entity = await pusher?.catch(() => undefined);
    pusher = undefined;
    await entity?.stop().catch(() => {});
    await prosody.stop();
  }

  return { domain, prosody, issueSession, pushHeadline, proxyUpgrade, setRoundTrip, stop };
}
