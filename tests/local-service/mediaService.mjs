// The media service of calls: it creates a Janus VideoRoom room per call, hands out the gateway
// that serves it with a Janus token of the asked expiry, and re-authorizes a live media session.
// Media tokens are HMAC-signed records that call control mints for one participant of one call.
import { createHmac, randomBytes, randomUUID, timingSafeEqual } from 'node:crypto';
import { connect } from 'node:net';
import WebSocket from 'ws';

import { HttpError, json } from './router.mjs';

// A Janus token: "<expiry>,janus,<plugin>:" and the base64 HMAC-SHA1 of that prefix.
export function janusToken(secret, expiresAtSeconds) {
  const prefix = `${Math.floor(expiresAtSeconds)},janus,janus.plugin.videoroom`;
  return `${prefix}:${createHmac('sha1', secret).update(prefix).digest('base64')}`;
}

export class MediaTokens {
  constructor(secret = randomBytes(32)) {
    this.secret = secret;
  }

  mint({ callId, roomId, participantId, role, lifetimeSeconds = 600, iceLifetimeSeconds }) {
    const now = Date.now();
    const claims = {
      callId, roomId, participantId, role,
      mediaSessionId: `ms-${randomUUID()}`,
      exp: now + lifetimeSeconds * 1000,
    };
    const body = Buffer.from(JSON.stringify(claims)).toString('base64url');
    const token = `${body}.${createHmac('sha256', this.secret).update(body).digest('base64url')}`;
    return {
      token, callId, roomId, role, mediaSessionId: claims.mediaSessionId,
      iceServers: [], mediaPermissions: ['publish', 'subscribe'],
      expiresAtUtc: new Date(claims.exp).toISOString(),
      ...(iceLifetimeSeconds ? { iceServersExpiresAtUtc: new Date(now + iceLifetimeSeconds * 1000).toISOString() } : {}),
    };
  }

  // The claims of a valid, unexpired token, else null.
  verify(token) {
    const [body, signature] = String(token ?? '').split('.');
    if (!body || !signature) return null;
    const wanted = createHmac('sha256', this.secret).update(body).digest();
    const given = Buffer.from(signature, 'base64url');
    if (given.length !== wanted.length || !timingSafeEqual(given, wanted)) return null;
    const claims = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
    return claims.exp > Date.now() ? claims : null;
  }
}

// Rooms on one Janus gateway, created over its WebSocket API with a short service token.
export class JanusRooms {
  constructor({ url, secret }) {
    this.url = url;
    this.secret = secret;
    this.rooms = new Map();
    this.nextRoom = 1000 + Math.floor(Math.random() * 1000);
  }

  async request(messages) {
    const socket = new WebSocket(this.url, 'janus-protocol');
    const token = janusToken(this.secret, Date.now() / 1000 + 60);
    const answers = new Map();
    socket.on('message', (data) => {
      const message = JSON.parse(String(data));
      if (message.janus !== 'ack') answers.get(message.transaction)?.(message);
    });
    await new Promise((resolve, reject) => { socket.once('open', resolve); socket.once('error', reject); });
    const send = (body) => new Promise((resolve, reject) => {
      const transaction = randomUUID();
      const timer = setTimeout(() => reject(new Error('Janus did not answer')), 10000);
      answers.set(transaction, (message) => { clearTimeout(timer); resolve(message); });
      socket.send(JSON.stringify({ ...body, transaction, token }));
    });
    try {
      return await messages(send);
    } finally {
      socket.close();
    }
  }

  // A gateway started again has none of the rooms made before: each is made anew on next use.
  forget() {
    this.rooms.clear();
  }

  // The room of a call, created on first use.
  async roomFor(callId) {
    if (this.rooms.has(callId)) return this.rooms.get(callId);
    const room = this.nextRoom++;
    this.rooms.set(callId, room);
    try {
      await this.request(async (send) => {
        const session = (await send({ janus: 'create' })).data.id;
        const handle = (await send({ janus: 'attach', session_id: session, plugin: 'janus.plugin.videoroom' })).data.id;
        const created = await send({
          janus: 'message', session_id: session, handle_id: handle,
          body: { request: 'create', room, publishers: 4, description: `call ${callId}`, videocodec: 'vp8', audiocodec: 'opus' },
        });
        const data = created.plugindata?.data ?? {};
        if (data.videoroom !== 'created' && data.error_code !== 427) {
          throw new Error(`Janus refused the room: ${data.error ?? created.janus}`);
        }
        await send({ janus: 'destroy', session_id: session });
      });
    } catch (error) {
      // A room that was not made (a refusal, or a gateway that did not answer) is tried again.
      if (this.rooms.get(callId) === room) this.rooms.delete(callId);
      throw error;
    }
    return room;
  }
}

function bearerClaims(ctx, tokens, callId) {
  const match = /^Bearer (.+)$/.exec(ctx.headers.authorization ?? '');
  const claims = match && tokens.verify(match[1]);
  if (!claims) throw new HttpError(401, 'Die Medienberechtigung ist ungültig oder abgelaufen.');
  if (callId !== undefined && claims.callId !== callId) throw new HttpError(403, 'Die Medienberechtigung gilt für einen anderen Anruf.');
  return claims;
}

// `gatewayUrl`: the WebSocket URL under which pages reach the gateway (a deployment setting).
export function mediaRoutes({ tokens, rooms, gatewayUrl }) {
  const gatewayGrant = (claims) => ({
    gatewayToken: janusToken(rooms.secret, claims.exp / 1000),
    gatewayTokenExpiresAtUtc: new Date(claims.exp).toISOString(),
  });
  return [
    ['POST', '/lb/calls', async (ctx) => {
      const claims = bearerClaims(ctx, tokens);
      const body = ctx.json();
      if (body.callId !== claims.callId) throw new HttpError(403, 'Die Medienberechtigung gilt für einen anderen Anruf.');
      return json(200, { callId: claims.callId, room: await rooms.roomFor(claims.callId) });
    }],
    ['POST', '/lb/v2/calls/:callId/join', async (ctx) => {
      const claims = bearerClaims(ctx, tokens, ctx.params.callId);
      const role = ctx.query.get('role') ?? '';
      if (role.toLowerCase() !== String(claims.role).toLowerCase()) throw new HttpError(403, 'Die Rolle passt nicht zur Medienberechtigung.');
      return json(200, { gatewayUrl, room: await rooms.roomFor(claims.callId), iceServers: [], ...gatewayGrant(claims) });
    }],
    ['POST', '/v1/video-sdk/calls/:callId/gateway-token', (ctx) => json(200, gatewayGrant(bearerClaims(ctx, tokens, ctx.params.callId)))],
    ['POST', '/v1/video-sdk/calls/:callId/gateway-authorization/refresh', (ctx) => {
      const claims = bearerClaims(ctx, tokens, ctx.params.callId);
      return json(200, {
        contract: 'gateway-media-reauthorization-v1',
        callId: claims.callId, roomId: claims.roomId, participantId: claims.participantId,
        mediaSessionId: claims.mediaSessionId, expiresAtUtc: new Date(claims.exp).toISOString(),
      });
    }],
  ];
}

// Pipes a WebSocket upgrade on the gateway path to Janus, so pages reach Janus under the
// gateway's host and port.
export function proxyJanusUpgrade(req, socket, head, janusPort) {
  const upstream = connect(janusPort, '127.0.0.1', () => {
    const lines = [`${req.method} / HTTP/1.1`];
    for (let i = 0; i < req.rawHeaders.length; i += 2) lines.push(`${req.rawHeaders[i]}: ${req.rawHeaders[i + 1]}`);
    upstream.write(`${lines.join('\r\n')}\r\n\r\n`);
    if (head.length) upstream.write(head);
    socket.pipe(upstream).pipe(socket);
  });
  const close = () => { upstream.destroy(); socket.destroy(); };
  upstream.on('error', close);
  socket.on('error', close);
}
