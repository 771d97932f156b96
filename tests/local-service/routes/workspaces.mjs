// Team workspaces for the development program: the paged list with invitations, creation, the
// lease exchange, what a selection reads (bootstrap, teams, channels) and search.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import {
  capabilitiesOf, currentMember, leases, limitOf, newWorkspace, once, requireLease, workspaceData, workspaceOf,
} from './workspaceSample.mjs';

const LEASE_SECONDS = 600;
// Smaller than the client's limit, so that the list arrives in more than one page.
const LIST_PAGE_SIZE = 1;

function invitationOf(ctx) {
  const invitation = workspaceData(ctx).invitations.find(
    (entry) => entry.invitationId === ctx.params.invitationId && entry.workspaceId === ctx.params.workspaceId,
  );
  if (!invitation) throw new HttpError(404, 'Einladung nicht gefunden.');
  return invitation;
}

function searchItems(ctx) {
  const query = (ctx.query.get('q') ?? '').trim().toLowerCase();
  if (query.length < 2) throw new HttpError(400, 'Die Suche braucht mindestens zwei Zeichen.');
  const scope = ctx.query.get('workspaceId');
  const items = [];
  for (const workspace of workspaceData(ctx).workspaces) {
    const workspaceId = workspace.summary.workspaceId;
    if (scope && scope !== workspaceId) continue;
    for (const member of workspace.members) {
      if ((member.displayName || member.userId).toLowerCase().includes(query)) {
        items.push({ kind: 'member', title: member.displayName || member.userId, workspaceId, entityId: member.membershipId, updatedAtUtc: workspace.summary.updatedAtUtc });
      }
    }
    for (const messages of Object.values(workspace.messages)) {
      for (const message of messages) {
        if (!message.isDeleted && message.text.toLowerCase().includes(query)) {
          items.push({ kind: 'message', title: message.text, workspaceId, entityId: message.messageId, updatedAtUtc: message.updatedAtUtc });
        }
      }
    }
  }
  return items.slice(0, limitOf(ctx));
}

export default [
  ['GET', '/api/workspaces/v1', (ctx) => {
    ctx.requireSession();
    const data = workspaceData(ctx);
    const start = Number(ctx.query.get('cursor') ?? 0);
    if (!Number.isInteger(start) || start < 0) throw new HttpError(400, 'Ungültiger Cursor.');
    const size = Math.min(limitOf(ctx), LIST_PAGE_SIZE);
    const end = start + size;
    return json(200, {
      items: data.workspaces.slice(start, end).map((workspace) => workspace.summary),
      nextCursor: end < data.workspaces.length ? String(end) : null,
      pendingInvitations: start === 0 ? data.invitations.filter((entry) => !entry.acceptedAtUtc && !entry.revokedAtUtc) : [],
      capabilityEnabled: true,
      canCreate: data.canCreate,
    });
  }],
  ['POST', '/api/workspaces/v1', (ctx) => {
    ctx.requireSession();
    const { name, clientRequestId } = ctx.json();
    const trimmed = typeof name === 'string' ? name.trim() : '';
    if (trimmed.length < 2 || trimmed.length > 100) throw new HttpError(422, 'Der Workspace-Name muss 2 bis 100 Zeichen haben.');
    const data = workspaceData(ctx);
    const created = once(ctx, clientRequestId, () => {
      const workspace = newWorkspace(ctx.store.data.account, {
        workspaceId: `ws-local-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`,
        name: trimmed,
        slug: trimmed.toLowerCase().replace(/[^a-z0-9]+/g, '-'),
        createdAtUtc: new Date().toISOString(),
      });
      data.workspaces.push(workspace);
      return workspace.summary;
    });
    return json(201, created);
  }],
  ['GET', '/api/workspaces/v1/search/unified', (ctx) => {
    ctx.requireSession();
    return json(200, { items: searchItems(ctx), nextCursor: null });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/invitations/:invitationId/preview', (ctx) => {
    ctx.requireSession();
    return json(200, invitationOf(ctx));
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/invitations/:invitationId/accept', (ctx) => {
    ctx.requireSession();
    const invitation = invitationOf(ctx);
    const { clientRequestId } = ctx.json();
    const answer = once(ctx, clientRequestId, () => {
      if (invitation.acceptedAtUtc || invitation.revokedAtUtc || Date.parse(invitation.expiresAtUtc) <= Date.now()) {
        return { status: 410, detail: 'Die Einladung ist nicht mehr gültig.' };
      }
      const data = workspaceData(ctx);
      const workspace = data.invited[invitation.workspaceId];
      invitation.acceptedAtUtc = new Date().toISOString();
      if (workspace) data.workspaces.push(workspace);
      return { workspaceId: invitation.workspaceId, role: workspace?.summary.role ?? 'member', membershipId: currentMember(workspace).membershipId };
    });
    return answer.status ? json(answer.status, { detail: answer.detail }) : json(200, answer);
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/session', (ctx) => {
    ctx.requireSession();
    const workspace = workspaceOf(ctx);
    const { workspaceId, role } = workspace.summary;
    const accessToken = randomToken();
    const expiresAt = Date.now() + LEASE_SECONDS * 1000;
    leases(ctx).set(accessToken, { workspaceId, expiresAt });
    return json(200, {
      accessToken,
      expiresAtUtc: new Date(expiresAt).toISOString(),
      access: { workspaceId, userId: ctx.store.data.account.userId, membershipId: currentMember(workspace).membershipId, role },
    });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/bootstrap', (ctx) => {
    const workspace = requireLease(ctx);
    return json(200, {
      workspace: workspace.summary,
      currentMembership: currentMember(workspace),
      members: workspace.members,
      capabilities: capabilitiesOf(currentMember(workspace)),
      serverTimeUtc: new Date().toISOString(),
    });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/teams', (ctx) => {
    const workspace = requireLease(ctx);
    return json(200, { items: workspace.teams.slice(0, limitOf(ctx)), nextCursor: null });
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/channels', (ctx) => {
    const workspace = requireLease(ctx);
    return json(200, { items: workspace.channels.slice(0, limitOf(ctx)), nextCursor: null });
  }],
];
