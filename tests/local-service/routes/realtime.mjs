// Realtime sessions for the page's XMPP connection, the activity reports that go with them,
// and a control route that pushes an event headline as the real service would.
import { HttpError, json } from '../router.mjs';
import { personalUsername } from '../realtime/realtime.mjs';

const ACTIVITIES = new Set(['typing.started', 'typing.stopped', 'presence.changed']);

export function requireRealtime(ctx) {
  if (!ctx.realtime) throw new HttpError(503, 'Der Echtzeitdienst läuft nicht.');
  return ctx.realtime;
}

// Pushes a headline; resolves to how many sessions took it, 0 also when the server cannot be
// reached (it is down or starting again).
export async function pushTo(realtime, username, body) {
  try {
    return await realtime.pushHeadline(username, body);
  } catch {
    return 0;
  }
}

// A push's answer: delivered to `sessions` sessions, or not at all.
export function pushed(username, sessions) {
  if (sessions === 0) return json(503, { detail: 'Keine Sitzung hat das Ereignis erhalten; es wurde nicht zugestellt.', username, sessions });
  return json(200, { success: true, username, sessions });
}

export default [
  ['POST', '/api/mobile/messenger/realtime-session', (ctx) => {
    const { userId } = ctx.requireSession();
    const realtime = requireRealtime(ctx);
    return json(200, realtime.issueSession(personalUsername(userId)));
  }],
  ['POST', '/api/mobile/messenger/conversations/:conversationId/realtime-activity', (ctx) => {
    ctx.requireSession();
    const { activity } = ctx.json();
    if (!ACTIVITIES.has(activity)) throw new HttpError(400, 'Unbekannte Aktivität.');
    return json(200, { success: true });
  }],
  // {username?, body}: `body` is sent as it is when it is a text, else as its JSON text; without
  // a user name it goes to the signed-in user's personal connection. Answered 200 only when a
  // session took it.
  // {roundTripMs}: the realtime connections become a slow line, open ones too; 0 ends it.
  ['POST', '/__local/realtime/line', (ctx) => {
    const realtime = requireRealtime(ctx);
    const { roundTripMs } = ctx.json();
    if (!Number.isInteger(roundTripMs) || roundTripMs < 0 || roundTripMs > 60_000) throw new HttpError(400, 'roundTripMs: 0 bis 60000.');
    realtime.setRoundTrip(roundTripMs);
    return json(200, { success: true, roundTripMs });
  }],
  ['POST', '/__local/realtime/push', async (ctx) => {
    const realtime = requireRealtime(ctx);
    const { username, body } = ctx.json();
    if (body === undefined) throw new HttpError(400, 'body fehlt.');
    const to = typeof username === 'string' && username !== '' ? username : personalUsername(ctx.store.session().userId);
    return pushed(to, await pushTo(realtime, to, typeof body === 'string' ? body : JSON.stringify(body)));
  }],
];
