// The sample workspaces of the local service and the checks every Workspace API route shares:
// which workspace a path names, the caller's lease for it and its membership. The data lives
// in the store's data, so a reset brings the sample back; leases stay in this module.
import { HttpError, json } from '../router.mjs';

const SAMPLE_TIME = '2024-05-01T08:00:00Z';
const minutesAfter = (minutes) => new Date(Date.parse(SAMPLE_TIME) + minutes * 60_000).toISOString();

export const OWNER_MEMBERSHIP = 'mem-local-owner';

function membership(workspaceId, membershipId, userId, displayName, role) {
  return { membershipId, workspaceId, userId, displayName, role, status: 'active', authorizationVersion: 1 };
}

export function channelRecord(workspaceId, channelId, name, description, over = {}) {
  return {
    channelId, workspaceId, teamId: 'team-local-all', name, description, visibility: 'public', kind: 'channel',
    createdByMembershipId: OWNER_MEMBERSHIP, updatedAtUtc: SAMPLE_TIME, postingPolicy: null,
    permissions: { canPost: true, canReply: true, canReact: true, canManage: true },
    ...over,
  };
}

export function messageRecord(workspaceId, channelId, messageId, senderMembershipId, text, createdAtUtc) {
  return {
    messageId, workspaceId, channelId, parentMessageId: null, senderMembershipId, text, createdAtUtc,
    updatedAtUtc: createdAtUtc, version: 1, isDeleted: false, isPinned: false, attachments: [],
  };
}

// A workspace with the signed-in user as the given role, a default team and a first channel.
export function newWorkspace(account, { workspaceId, name, slug, role = 'owner', createdAtUtc = SAMPLE_TIME }) {
  return {
    summary: { workspaceId, name, slug, role, createdAtUtc, updatedAtUtc: createdAtUtc },
    members: [membership(workspaceId, OWNER_MEMBERSHIP, account.userId, account.pseudo, role)],
    teams: [{ teamId: 'team-local-all', name: 'Alle', isDefault: true, isPrivate: false }],
    channels: [channelRecord(workspaceId, 'ch-local-general', 'allgemein', '')],
    // Direct and group conversations; their messages live in `messages` under their id.
    conversations: [],
    messages: {},
    readStates: {},
    presence: {},
    typing: {},
  };
}

function sample(account) {
  const nordlicht = newWorkspace(account, { workspaceId: 'ws-local-nordlicht', name: 'Nordlicht Studio', slug: 'nordlicht' });
  const ws = nordlicht.summary.workspaceId;
  nordlicht.members.push(
    membership(ws, 'mem-local-jonas', 'jonas.berg', 'Jonas Berg', 'admin'),
    membership(ws, 'mem-local-guest', 'usr_localguest01', '', 'guest'),
  );
  nordlicht.channels = [
    channelRecord(ws, 'ch-local-general', 'allgemein', 'Alles rund ums Studio'),
    channelRecord(ws, 'ch-local-design', 'design', 'Entwürfe'),
    channelRecord(ws, 'ch-local-news', 'ankuendigungen', 'Neuigkeiten vom Team', {
      postingPolicy: { publisherMembershipIds: [OWNER_MEMBERSHIP], allowReplies: true, allowReactions: true },
    }),
  ];
  nordlicht.messages['ch-local-general'] = [
    messageRecord(ws, 'ch-local-general', 'msg-local-1', 'mem-local-jonas', 'Willkommen im Studio-Workspace!', minutesAfter(0)),
    messageRecord(ws, 'ch-local-general', 'msg-local-2', OWNER_MEMBERSHIP, 'Danke! Die Entwürfe liegen im Kanal #design.', minutesAfter(5)),
  ];
  nordlicht.presence = { 'mem-local-jonas': 'online', 'mem-local-guest': 'away' };
  nordlicht.conversations = [
    { conversationId: 'conv-local-jonas', workspaceId: ws, kind: 'direct', name: null, participantMembershipIds: [OWNER_MEMBERSHIP, 'mem-local-jonas'], createdAtUtc: minutesAfter(10) },
    { conversationId: 'conv-local-review', workspaceId: ws, kind: 'group', name: 'Entwurfsrunde', participantMembershipIds: [OWNER_MEMBERSHIP, 'mem-local-jonas', 'mem-local-crew-001'], createdAtUtc: minutesAfter(20) },
  ];
  nordlicht.messages['conv-local-jonas'] = [
    messageRecord(ws, 'conv-local-jonas', 'msg-local-dm-1', 'mem-local-jonas', 'Hast du kurz Zeit für die Entwürfe?', minutesAfter(11)),
    messageRecord(ws, 'conv-local-jonas', 'msg-local-dm-2', OWNER_MEMBERSHIP, 'Gleich, nach dem Termin.', minutesAfter(12)),
  ];
  nordlicht.messages['conv-local-review'] = [
    messageRecord(ws, 'conv-local-review', 'msg-local-group-1', 'mem-local-crew-001', 'Die neuen Skizzen liegen bereit.', minutesAfter(21)),
  ];
  // A crew larger than one page of members, in a team of its own and the default team.
  const crew = Array.from({ length: 110 }, (_, i) => {
    const number = String(i + 1).padStart(3, '0');
    return membership(ws, `mem-local-crew-${number}`, `crew.${number}`, `Crew ${number}`, 'member');
  });
  nordlicht.members.push(...crew);
  nordlicht.teams.push({ teamId: 'team-local-crew', name: 'Studio-Crew', isDefault: false, isPrivate: false });
  nordlicht.channels.push(channelRecord(ws, 'ch-local-board', 'vorstand', 'Nur für den Vorstand', { visibility: 'private' }));
  nordlicht.teamMembers = {
    'team-local-all': nordlicht.members.filter((member) => member.role !== 'guest').map((member) => member.membershipId),
    'team-local-crew': [OWNER_MEMBERSHIP, ...crew.map((member) => member.membershipId)],
  };
  nordlicht.channelMembers = { 'ch-local-board': [OWNER_MEMBERSHIP, 'mem-local-jonas'] };

  const hafen = newWorkspace(account, {
    workspaceId: 'ws-local-hafenwerk', name: 'Hafenwerk', slug: 'hafenwerk', role: 'member', createdAtUtc: minutesAfter(60),
  });
  return {
    workspaces: [nordlicht, hafen],
    // Workspaces an invitation leads to, by id; the user is not a member yet.
    invited: {
      'ws-local-kaiserhof': newWorkspace(account, { workspaceId: 'ws-local-kaiserhof', name: 'Kaiserhof Labor', slug: 'kaiserhof', role: 'member' }),
    },
    invitations: [{
      invitationId: 'inv-local-kaiserhof',
      workspaceId: 'ws-local-kaiserhof',
      workspaceName: 'Kaiserhof Labor',
      teams: [{ name: 'Alle' }, { name: 'Forschung' }],
      acceptedAtUtc: null,
      revokedAtUtc: null,
      expiresAtUtc: '2099-01-01T00:00:00Z',
    }],
    canCreate: true,
    // Answers of writes by clientRequestId, so a retried write gets the same answer.
    writes: {},
  };
}

export function workspaceData(ctx) {
  ctx.store.data.workspaceSample ??= sample(ctx.store.data.account);
  return ctx.store.data.workspaceSample;
}

export function workspaceOf(ctx) {
  const workspace = workspaceData(ctx).workspaces.find((entry) => entry.summary.workspaceId === ctx.params.workspaceId);
  if (!workspace) throw new HttpError(404, 'Workspace nicht gefunden.');
  return workspace;
}

// Per store data object, so that a reset of the state also ends every lease.
const leasesByData = new WeakMap();
export function leases(ctx) {
  let map = leasesByData.get(ctx.store.data);
  if (!map) leasesByData.set(ctx.store.data, (map = new Map()));
  return map;
}

// The workspace of the path, for a caller whose bearer token is a lease for it.
export function requireLease(ctx) {
  const workspace = workspaceOf(ctx);
  const match = /^Bearer (.+)$/.exec(ctx.headers.authorization ?? '');
  const lease = match && leases(ctx).get(match[1]);
  if (!lease || lease.workspaceId !== workspace.summary.workspaceId || lease.expiresAt <= Date.now()) {
    throw new HttpError(401, 'Die Workspace-Sitzung ist ungültig.');
  }
  return workspace;
}

export const currentMember = (workspace) => workspace.members[0];

// The caller's direct and group conversations, in the order they were started.
export const conversationsOf = (workspace) =>
  (workspace.conversations ?? []).filter((entry) => entry.participantMembershipIds.includes(currentMember(workspace).membershipId));

export function conversationOf(workspace, conversationId) {
  const conversation = conversationsOf(workspace).find((entry) => entry.conversationId === conversationId);
  if (!conversation) throw new HttpError(404, 'Unterhaltung nicht gefunden.');
  return conversation;
}

// A conversation read through the channel routes: its id is the channel id, its kind says what it is.
function conversationChannel(conversation) {
  return {
    channelId: conversation.conversationId, workspaceId: conversation.workspaceId, teamId: null, name: conversation.name ?? '',
    description: '', visibility: 'private', kind: conversation.kind, participantMembershipIds: [...conversation.participantMembershipIds],
    createdByMembershipId: conversation.participantMembershipIds[0],
    updatedAtUtc: conversation.createdAtUtc, postingPolicy: null,
    permissions: { canPost: true, canReply: true, canReact: true, canManage: false },
  };
}

export function channelOf(workspace, channelId) {
  const channel = workspace.channels.find((entry) => entry.channelId === channelId);
  if (channel) return channel;
  const conversation = conversationsOf(workspace).find((entry) => entry.conversationId === channelId);
  if (!conversation) throw new HttpError(404, 'Kanal nicht gefunden.');
  return conversationChannel(conversation);
}

// Runs a write once per clientRequestId; a retry answers what the first attempt answered.
export function once(ctx, clientRequestId, write) {
  if (typeof clientRequestId !== 'string' || clientRequestId === '') throw new HttpError(400, 'clientRequestId fehlt.');
  const writes = workspaceData(ctx).writes;
  writes[clientRequestId] ??= write();
  return writes[clientRequestId];
}

// A write answered once per clientRequestId with its status and body; a refusal is answered
// again on a retry.
export function writeOnce(ctx, body, status, write) {
  const answer = once(ctx, body.clientRequestId, () => {
    try {
      return { status, value: write() };
    } catch (error) {
      if (error instanceof HttpError) return { status: error.status, value: { detail: error.message } };
      throw error;
    }
  });
  return json(answer.status, answer.value);
}

export function limitOf(ctx, fallback = 100) {
  const limit = Number(ctx.query.get('limit') ?? fallback);
  return Number.isInteger(limit) && limit >= 1 ? Math.min(limit, 100) : fallback;
}

// One page of a list: the cursor is the index of the page's first item.
export function pageOf(ctx, items) {
  const start = Number(ctx.query.get('cursor') ?? 0);
  if (!Number.isInteger(start) || start < 0) throw new HttpError(400, 'Ungültiger Cursor.');
  const end = start + limitOf(ctx);
  return { items: items.slice(start, end), nextCursor: end < items.length ? String(end) : null };
}

// Owners and admins manage members; everybody but guests may invite.
export function capabilitiesOf(member) {
  if (member.role === 'owner' || member.role === 'admin') return ['members.invite', 'members.manage'];
  return member.role === 'guest' ? [] : ['members.invite'];
}
