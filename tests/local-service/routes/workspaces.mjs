// A sample team workspace for the development program: the list, the lease exchange and what a
// selection reads (bootstrap, teams, channels). Leases stay in this module, never in the state.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

const LEASE_SECONDS = 600;
const SAMPLE_TIME = '2024-05-01T08:00:00Z';

function sampleWorkspace() {
  return {
    workspaceId: 'ws-local-nordlicht',
    name: 'Nordlicht Studio',
    slug: 'nordlicht',
    role: 'owner',
    createdAtUtc: SAMPLE_TIME,
    updatedAtUtc: SAMPLE_TIME,
  };
}

// Per store data object, so that a reset of the state also ends every lease.
const leasesByData = new WeakMap();
function leases(ctx) {
  let map = leasesByData.get(ctx.store.data);
  if (!map) leasesByData.set(ctx.store.data, (map = new Map()));
  return map;
}

function workspaceOf(ctx) {
  const workspace = sampleWorkspace();
  if (ctx.params.workspaceId !== workspace.workspaceId) throw new HttpError(404, 'Workspace nicht gefunden.');
  return workspace;
}

function membersOf(ctx, workspaceId) {
  const membership = (membershipId, userId, displayName, role) => ({
    membershipId, workspaceId, userId, displayName, role, status: 'active', authorizationVersion: 1,
  });
  return [
    membership('mem-local-owner', ctx.store.data.account.userId, ctx.store.data.account.pseudo, 'owner'),
    membership('mem-local-jonas', 'jonas.berg', 'Jonas Berg', 'admin'),
    membership('mem-local-guest', 'usr_localguest01', '', 'guest'),
  ];
}

// The lease for this workspace from the bearer token; the identity token is no lease.
function requireLease(ctx) {
  const workspace = workspaceOf(ctx);
  const match = /^Bearer (.+)$/.exec(ctx.headers.authorization ?? '');
  const lease = match && leases(ctx).get(match[1]);
  if (!lease || lease.workspaceId !== workspace.workspaceId || lease.expiresAt <= Date.now()) {
    throw new HttpError(401, 'Die Workspace-Sitzung ist ungültig.');
  }
  return workspace;
}

export default [
  ['GET', '/api/workspaces/v1', (ctx) => {
    ctx.requireSession();
    return json(200, { items: [sampleWorkspace()], nextCursor: null, pendingInvitations: [], capabilityEnabled: true, canCreate: false });
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/session', (ctx) => {
    ctx.requireSession();
    const workspace = workspaceOf(ctx);
    const accessToken = randomToken();
    const expiresAt = Date.now() + LEASE_SECONDS * 1000;
    leases(ctx).set(accessToken, { workspaceId: workspace.workspaceId, expiresAt });
    return json(200, {
      accessToken,
      expiresAtUtc: new Date(expiresAt).toISOString(),
      access: { workspaceId: workspace.workspaceId, userId: ctx.store.data.account.userId, membershipId: 'mem-local-owner', role: 'owner' },
    });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/bootstrap', (ctx) => {
    const workspace = requireLease(ctx);
    const members = membersOf(ctx, workspace.workspaceId);
    return json(200, { workspace, currentMembership: members[0], members, capabilities: ['members.invite'], serverTimeUtc: new Date().toISOString() });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/teams', (ctx) => {
    requireLease(ctx);
    return json(200, { items: [{ teamId: 'team-local-all', name: 'Alle', isDefault: true, isPrivate: false }], nextCursor: null });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/channels', (ctx) => {
    const { workspaceId } = requireLease(ctx);
    const channel = (channelId, name, description) => ({
      channelId, workspaceId, teamId: 'team-local-all', name, description, visibility: 'public', kind: 'channel',
      createdByMembershipId: 'mem-local-owner', updatedAtUtc: SAMPLE_TIME, postingPolicy: null,
      permissions: { canPost: true, canReply: true, canReact: true, canManage: true },
    });
    return json(200, {
      items: [channel('ch-local-general', 'allgemein', 'Alles rund ums Studio'), channel('ch-local-design', 'design', 'Entwürfe')],
      nextCursor: null,
    });
  }],
];
