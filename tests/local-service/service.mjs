// The local service's request handling: one route table over all hosts it stands in for.
// Later work adds its route modules to `routeModules`.
import account from './routes/account.mjs';
import buyMedia from './routes/buyMedia.mjs';
import channelAssets from './routes/channelAssets.mjs';
import channels from './routes/channels.mjs';
import control from './routes/control.mjs';
import conversations from './routes/conversations.mjs';
import delegations from './routes/delegations.mjs';
import devices from './routes/devices.mjs';
import directory from './routes/directory.mjs';
import documentsConnector from './routes/documentsConnector.mjs';
import library from './routes/library.mjs';
import librarySamples from './routes/librarySamples.mjs';
import libraryUploads from './routes/libraryUploads.mjs';
import messages from './routes/messages.mjs';
import meetingTranscripts from './routes/meetingTranscripts.mjs';
import messenger from './routes/messenger.mjs';
import oauth from './routes/oauth.mjs';
import realtimeRoutes from './routes/realtime.mjs';
import storage from './routes/storage.mjs';
import workspaceActivity from './routes/workspaceActivity.mjs';
import workspaceAdmin from './routes/workspaceAdmin.mjs';
import workspaceCalendar from './routes/workspaceCalendar.mjs';
import workspaceChannels from './routes/workspaceChannels.mjs';
import workspaceConversations from './routes/workspaceConversations.mjs';
import workspaceRealtime from './routes/workspaceRealtime.mjs';
import workspaceTasks from './routes/workspaceTasks.mjs';
import workspaces from './routes/workspaces.mjs';
import workspaceFiles from './routes/workspaceFiles.mjs';
import workspaceNotifications from './routes/workspaceNotifications.mjs';
import workspaceThreads from './routes/workspaceThreads.mjs';
import workspaceMeetings from './routes/workspaceMeetings.mjs';
import callControlRoutes from './routes/callControl.mjs';
import callOffers from './routes/callOffers.mjs';
import personalNotifications from './routes/personalNotifications.mjs';
import updates from './routes/updates.mjs';
import { HttpError, Router, json } from './router.mjs';
import { Store } from './store.mjs';
import { WEBSOCKET_PATH } from './realtime/realtime.mjs';
import { CallControl, isTerminal } from './callControl.mjs';
import { CALL_CONTROL_HOST, CALL_SOCKET_PATH, MEDIA_GATEWAY_HOST, MEDIA_GATEWAY_SOCKET_PATH, corsHeaders, isCallHost, preflight } from './callHosts.mjs';
import { createCallSocket } from './callSocket.mjs';
import { Answers } from './answers.mjs';
import { Holds } from './holds.mjs';
import { MediaTokens, mediaRoutes, proxyJanusUpgrade } from './mediaService.mjs';

export const routeModules = [oauth, account, delegations, devices, messenger, conversations, workspaces, workspaceChannels, workspaceActivity, workspaceTasks, workspaceCalendar, workspaceAdmin, workspaceRealtime, library, channels, realtimeRoutes, control];
// The media routes: upload plans, the bucket stand-in, sharing, buying and sample pictures.
routeModules.push(channelAssets, libraryUploads, buyMedia, librarySamples, storage);
// Personal messaging: sending, voice memos, mutes, the blacklist and reports.
routeModules.push(messages);
// Workspace files with the workspace bucket stand-in, notifications and threads.
routeModules.push(workspaceFiles, workspaceNotifications, workspaceThreads);
// The directory: lookups, invitations, starting conversations and QR invitations.
routeModules.push(directory);
// Direct and group conversations of the workspaces.
routeModules.push(workspaceConversations);
// One-to-one calls: offers and notifications of the mobile API, and the call-control service.
routeModules.push(callOffers, personalNotifications, callControlRoutes);
// Workspace meetings, whose rooms live on the media service's Janus.
routeModules.push(workspaceMeetings);
// Live captions of meetings: transcriptions and their segments.
routeModules.push(meetingTranscripts);
// The update feed the development program's updater asks.
routeModules.push(updates);
// The documents service's connector API and its document vault.
routeModules.push(documentsConnector);

const MAX_BODY_BYTES = 30 * 1024 * 1024;

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(new HttpError(413, 'Der Inhalt ist zu groß.'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// `services`: the call-control service, its socket channel, the media token minter and the
// media gateway's rooms (`media`, when Janus runs).
function context(req, url, body, params, store, realtime, services) {
  let parsedJson;
  return {
    method: req.method,
    path: url.pathname,
    host: url.hostname,
    query: url.searchParams,
    headers: req.headers,
    body,
    params,
    store,
    // The realtime service (realtime/realtime.mjs), when one runs.
    realtime,
    ...services,
    json() {
      if (parsedJson === undefined) {
        const text = body.toString('utf8').trim();
        try {
          parsedJson = text === '' ? {} : JSON.parse(text);
        } catch {
          throw new HttpError(400, 'Ungültiger JSON-Inhalt.');
        }
        if (!parsedJson || typeof parsedJson !== 'object' || Array.isArray(parsedJson)) {
          throw new HttpError(400, 'Erwartet wird ein JSON-Objekt.');
        }
      }
      return parsedJson;
    },
    form: () => new URLSearchParams(body.toString('utf8')),
    // The session of the request's bearer token; 401 without a valid one.
    requireSession() {
      const match = /^Bearer (.+)$/.exec(req.headers.authorization ?? '');
      const session = match && store.sessionFor(match[1]);
      if (!session) throw new HttpError(401, 'Nicht angemeldet.');
      return session;
    },
  };
}

// `media`: {rooms, janusPort} of the Janus gateway behind the media service, when one runs.
export function createService({ store = new Store(), modules = routeModules, realtime, media } = {}) {
  const router = new Router();
  for (const rows of modules) router.add(rows);
  // A call's parties are the ones of the offer it carries.
  const calls = new CallControl({
    settings: () => store.callSettings(),
    offerOf: (callId) => store.data.callOffers.find((offer) => offer.callId === callId),
  });
  const callSocket = createCallSocket(calls);
  const services = { calls, callSocket, mediaTokens: new MediaTokens(), media, holds: new Holds(), answers: new Answers() };
  if (media) {
    const gatewayUrl = `wss://${MEDIA_GATEWAY_HOST}${MEDIA_GATEWAY_SOCKET_PATH}`;
    const closed = (callId) => {
      const record = calls.record(callId);
      return record !== null && isTerminal(record.state);
    };
    router.add(mediaRoutes({ tokens: services.mediaTokens, rooms: media.rooms, gatewayUrl, closed }));
  } else if (modules === routeModules) {
    router.add([['POST', '/lb/v2/calls/:callId/join', () => json(503, { detail: 'Der Mediendienst läuft nicht.' })]]);
  }

  async function respond(req, url) {
    const found = router.find(req.method, url.pathname);
    if (!found.handler) {
      // The documents connector shows a service's "detail" to the user: a stand-in's own
      // words stay out of it, and the connector's readable text shows instead.
      if (url.pathname.startsWith('/api/tavelo-documents-connector/')) return json(found.status, { title: 'tavelo_documents_not_found' });
      return json(found.status, { detail: `Keine Route für ${req.method} ${url.pathname}.` });
    }
    try {
      const body = await readBody(req);
      const failWith = await services.holds.wait(req.method, url.pathname);
      if (failWith) return json(failWith, { detail: `Lokal vorgegebener Fehler ${failWith}.` });
      const answer = await found.handler(context(req, url, body, found.params, store, realtime, services));
      return services.answers.apply(req.method, url.pathname, answer);
    } catch (error) {
      if (error instanceof HttpError) return json(error.status, { detail: error.message });
      return json(500, { detail: String(error?.message ?? error) });
    }
  }

  async function handle(req, res) {
    let url = new URL(req.url, `https://${req.headers.host ?? 'localhost'}`);
    // An address of a service host as the development program hands it to the desktop's
    // browser, which knows nothing of the mappings: answered as that host.
    const forwarded = /^\/__local\/hosts\/([a-z0-9.-]+)(\/.*)$/.exec(url.pathname);
    if (forwarded) url = new URL(`${forwarded[2]}${url.search}`, `https://${forwarded[1]}`);
    const callHost = isCallHost(url.hostname);
    if (callHost && url.hostname === CALL_CONTROL_HOST && url.pathname.startsWith(`${CALL_SOCKET_PATH}/`)) {
      callSocket.handleRequest(req, res);
      return;
    }
    // The page calls these hosts itself, across origins.
    const answer = callHost && req.method === 'OPTIONS' ? preflight(req.headers.origin) : await respond(req, url);
    if (callHost) Object.assign(answer.headers, corsHeaders(req.headers.origin));
    // Method, host, path and status only: never a query, a header or a body.
    if (!url.pathname.startsWith('/__local/')) {
      store.record({ time: new Date().toISOString(), method: req.method, host: url.hostname, path: url.pathname, status: answer.status });
    }
    res.writeHead(answer.status, answer.headers);
    res.end(answer.body);
  }

  // WebSocket upgrades: the realtime host's XMPP path while realtime runs, the call-control
  // event channel, and the media gateway while Janus runs.
  function upgrade(req, socket, head) {
    const url = new URL(req.url, `https://${req.headers.host ?? 'localhost'}`);
    if (realtime && url.hostname === realtime.domain && url.pathname === WEBSOCKET_PATH) {
      realtime.proxyUpgrade(req, socket, head);
    } else if (url.hostname === CALL_CONTROL_HOST && url.pathname.startsWith(`${CALL_SOCKET_PATH}/`)) {
      callSocket.handleUpgrade(req, socket, head);
    } else if (media && url.hostname === MEDIA_GATEWAY_HOST && url.pathname === MEDIA_GATEWAY_SOCKET_PATH) {
      proxyJanusUpgrade(req, socket, head, media.janusPort);
    } else {
      socket.end('HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n');
    }
  }

  return { store, router, handle, upgrade, calls, close: () => callSocket.close() };
}
