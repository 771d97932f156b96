// The member's notification inbox and delivery preference in the sample workspaces, and the
// per-conversation notification mode.
import { HttpError, json } from '../router.mjs';
import { pageOf, requireLease, workspaceData, workspaceOf, writeOnce } from './workspaceSample.mjs';

function inboxOf(ctx) {
  return inboxFor(ctx, requireLease(ctx).summary.workspaceId);
}

function inboxFor(ctx, id) {
  const data = workspaceData(ctx);
  data.notifications ??= {};
  data.notifications[id] ??= {
    items: [
      { notificationId: 'ntf-local-1', kind: 'mention', title: 'Mention in #allgemein', body: 'Jonas: Kannst du die Entwürfe ansehen?', createdAtUtc: '2024-05-02T09:00:00Z', readAtUtc: null, deepLink: `tavelo://workspace/${id}/channels/ch-local-general`, deliverySuppressed: false },
      { notificationId: 'ntf-local-2', kind: 'fileComment', title: 'Comment on Willkommen.txt', body: 'Sieht gut aus.', createdAtUtc: '2024-05-01T15:00:00Z', readAtUtc: '2024-05-01T16:00:00Z', deepLink: `tavelo://workspace/${id}/files/file-local-welcome`, deliverySuppressed: false },
    ],
    preference: { pushEnabled: true, emailEnabled: false, desktopEnabled: true, mentionsOnly: false, mutedUntilUtc: null, quietHours: null, version: 1 },
    conversations: {},
  };
  return data.notifications[id];
}

function checkVersion(inbox, body) {
  if (body.expectedVersion !== inbox.preference.version) throw new HttpError(409, 'Die Einstellungen wurden geändert.');
}

const base = '/api/workspaces/v1/:workspaceId/notifications';

// The links the program shows a notification with, and the form the refusal names.
const ID = '[A-Za-z0-9_-]+';
const LINK_FORM = 'tavelo://workspace/{workspaceId}/channels|conversations/{id}[?message={messageId}], '
  + '…/meetings|files|tasks/{id} or …/notifications';

function checkLink(link, workspaceId) {
  const here = `tavelo://workspace/${workspaceId}/`;
  const rest = typeof link === 'string' && link.startsWith(here) ? link.slice(here.length) : null;
  const fits = rest !== null && (new RegExp(`^(channels|conversations)/${ID}(\\?message=${ID})?$`).test(rest)
    || new RegExp(`^(meetings|files|tasks)/${ID}$`).test(rest) || rest === 'notifications');
  if (!fits) throw new HttpError(422, `deepLink must have the form ${LINK_FORM}, with this workspace's id ${workspaceId}; the program would not show this one.`);
}

export default [
  // Development scripting: a new notification at the top of a workspace's inbox, as the
  // service adds one when something happens.
  ['POST', '/__local/workspaces/:workspaceId/notifications', (ctx) => {
    const id = workspaceOf(ctx).summary.workspaceId;
    const inbox = inboxFor(ctx, id);
    const body = ctx.json() ?? {};
    if (body.deepLink !== undefined) checkLink(body.deepLink, id);
    const item = {
      notificationId: `ntf-local-${Date.now()}-${inbox.items.length + 1}`,
      kind: 'mention',
      title: 'Mention in #allgemein',
      body: 'Neue Nachricht',
      deepLink: `tavelo://workspace/${id}/channels/ch-local-general`,
      deliverySuppressed: false,
      ...body,
      createdAtUtc: new Date().toISOString(),
      readAtUtc: null,
    };
    inbox.items.unshift(item);
    return json(201, item);
  }],
  ['GET', base, (ctx) => {
    const inbox = inboxOf(ctx);
    const unreadCount = inbox.items.filter((item) => !item.readAtUtc).length;
    return json(200, { ...pageOf(ctx, inbox.items), unreadCount });
  }],
  ['GET', `${base}/preference`, (ctx) => json(200, inboxOf(ctx).preference)],
  ['PUT', `${base}/preference`, (ctx) => {
    const inbox = inboxOf(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      checkVersion(inbox, body);
      const { expectedVersion, clientRequestId, ...fields } = body;
      inbox.preference = { ...inbox.preference, ...fields, version: inbox.preference.version + 1 };
      return inbox.preference;
    });
  }],
  ['PUT', `${base}/quiet-hours`, (ctx) => {
    const inbox = inboxOf(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      checkVersion(inbox, body);
      inbox.preference = { ...inbox.preference, quietHours: body.quietHours ?? null, version: inbox.preference.version + 1 };
      return inbox.preference;
    });
  }],
  ['POST', `${base}/read-all`, (ctx) => {
    const inbox = inboxOf(ctx);
    const now = new Date().toISOString();
    for (const item of inbox.items) item.readAtUtc ??= now;
    return json(200, {});
  }],
  ['GET', `${base}/conversations/:conversationId/preference`, (ctx) => {
    const inbox = inboxOf(ctx);
    return json(200, inbox.conversations[ctx.params.conversationId] ?? { mode: 'inherit', mutedUntilUtc: null, version: 0 });
  }],
  ['PUT', `${base}/conversations/:conversationId/preference`, (ctx) => {
    const inbox = inboxOf(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const current = inbox.conversations[ctx.params.conversationId] ?? { mode: 'inherit', mutedUntilUtc: null, version: 0 };
      if (body.expectedVersion !== current.version) throw new HttpError(409, 'Die Einstellungen wurden geändert.');
      if (!['inherit', 'allMessages', 'mentionsOnly', 'muted'].includes(body.mode)) throw new HttpError(422, 'Ungültiger Modus.');
      inbox.conversations[ctx.params.conversationId] = { mode: body.mode, mutedUntilUtc: body.mutedUntilUtc ?? null, version: current.version + 1 };
      return inbox.conversations[ctx.params.conversationId];
    });
  }],
  ['PUT', `${base}/:notificationId/read`, (ctx) => {
    const inbox = inboxOf(ctx);
    const item = inbox.items.find((entry) => entry.notificationId === ctx.params.notificationId);
    if (!item) throw new HttpError(404, 'Benachrichtigung nicht gefunden.');
    item.readAtUtc ??= new Date().toISOString();
    return json(200, item);
  }],
];
