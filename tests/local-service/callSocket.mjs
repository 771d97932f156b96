// The event channel of call control on socket.io (WebSocket, with long-polling as fallback):
// the handshake carries the participant's call-control token; a subscriber of a call gets its
// record and its state changes, and everyone in the call learns who is online.
import { Server as Engine } from 'engine.io';
import { Server } from 'socket.io';

import { CALL_SOCKET_PATH, PAGE_ORIGIN } from './callHosts.mjs';

const room = (callId) => `call:${callId}`;

// `calls`: the CallControl whose events go out to the subscribers of each call.
export function createCallSocket(calls) {
  const engine = new Engine({
    path: `${CALL_SOCKET_PATH}/`,
    cors: { origin: PAGE_ORIGIN, credentials: false },
    // Pages of other origins are refused; clients that are not browsers send none.
    allowRequest: (req, done) => {
      const origin = req.headers.origin;
      done(null, origin === undefined || origin === PAGE_ORIGIN);
    },
  });
  const io = new Server({ path: CALL_SOCKET_PATH, serveClient: false });
  io.bind(engine);

  io.use((socket, next) => {
    const claims = calls.tokens.verify(socket.handshake.auth?.token);
    if (!claims) {
      next(new Error('Die Call-Control-Berechtigung ist ungültig oder abgelaufen.'));
      return;
    }
    socket.data.claims = claims;
    next();
  });

  async function participants(callId) {
    const seen = new Map();
    for (const peer of await io.in(room(callId)).fetchSockets()) {
      const { participantId, participantType } = peer.data.claims;
      seen.set(participantId, { participantId, participantType });
    }
    return [...seen.values()];
  }

  const announce = async (callId, event) => {
    io.to(room(callId)).emit(event, { participants: await participants(callId) });
  };

  io.on('connection', (socket) => {
    const { claims } = socket.data;
    const subscribed = () => socket.data.callId;
    const ownCall = (payload) => {
      const callId = String(payload?.callId ?? '');
      if (callId !== claims.callId || !calls.record(callId)) {
        socket.emit('call:error', { title: 'Abgelehnt', detail: 'Diesen Anruf darfst du nicht abonnieren.' });
        return null;
      }
      return callId;
    };
    socket.on('call:subscribe', async (payload) => {
      const callId = ownCall(payload);
      if (!callId) return;
      socket.data.callId = callId;
      await socket.join(room(callId));
      socket.emit('call:state', calls.record(callId));
      await announce(callId, 'call:peer-online');
    });
    // Heartbeats change nothing here: socket.io's own pings notice a peer that went away.
    socket.on('call:heartbeat', () => {});
    socket.on('call:end', (payload) => {
      const callId = ownCall(payload);
      if (!callId) return;
      try {
        calls.act(claims, callId, 'end');
      } catch (error) {
        socket.emit('call:error', { title: 'Abgelehnt', detail: error.message });
      }
    });
    socket.on('disconnect', () => {
      if (subscribed()) void announce(subscribed(), 'call:peer-offline');
    });
  });

  calls.on('event', (callId, event, record) => io.to(room(callId)).emit(event, record));

  return {
    // Scripting: any event to a call's subscribers, as the service would send it.
    emit: (callId, event, payload) => io.to(room(callId)).emit(event, payload),
    handleRequest: (req, res) => engine.handleRequest(req, res),
    handleUpgrade: (req, socket, head) => engine.handleUpgrade(req, socket, head),
    close: () => {
      io.close();
      engine.close();
    },
  };
}
