// Administration of the sample workspaces: members and their roles, e-mail invitations with
// account disambiguation, team and private-channel access, the governance policy, device
// sessions, the audit log and SCIM access. A SCIM token is answered once and kept only as a
// hash, so neither the state nor the request log ever holds it.
import { HttpError, json } from '../router.mjs';
import { randomToken, sha256Base64Url } from '../store.mjs';
import { OWNER_MEMBERSHIP, currentMember, pageOf, requireLease, workspaceData, writeOnce } from './workspaceSample.mjs';

const ROLES = new Set(['admin', 'member', 'guest']);
const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;
const now = () => new Date().toISOString();
const daysFromNow = (days) => new Date(Date.now() + days * 86_400_000).toISOString();
// Addresses that stand for accounts the service knows.
const TWO_ACCOUNTS = 'nina@example.test';
const MEMBER_ADDRESSES = { 'jonas@example.test': 'mem-local-jonas' };

function sampleAdministration(workspace) {
  const ws = workspace.summary.workspaceId;
  const sample = ws === 'ws-local-nordlicht';
  return {
    invitations: sample ? [
      { invitationId: 'inv-local-open', inviteeEmail: 'lea@example.test', inviteeUserId: null, role: 'member', teamIds: ['team-local-crew'], expiresAtUtc: daysFromNow(10), acceptedAtUtc: null, revokedAtUtc: null },
      { invitationId: 'inv-local-guest', inviteeEmail: 'gast@example.test', inviteeUserId: null, role: 'guest', teamIds: ['team-local-crew'], expiresAtUtc: daysFromNow(-3), acceptedAtUtc: null, revokedAtUtc: null },
    ] : [],
    policy: {
      allowGuests: true, allowExternalFileSharing: false, retentionHoldEnabled: false,
      messageRetentionDays: 365, fileRetentionDays: 730, meetingRecordingRetentionDays: 90,
      ssoMode: 'disabled', requiredIdentityProvider: null, requiredEmailDomain: null, version: 1,
    },
    audit: sample ? [
      { auditId: 'aud-local-1', action: 'member.role_changed', actorUserId: workspace.members[0].userId, targetType: 'membership', targetId: 'mem-local-jonas', createdAtUtc: '2024-05-02T09:00:00Z' },
      { auditId: 'aud-local-2', action: 'policy.updated', actorUserId: workspace.members[0].userId, targetType: 'policy', targetId: ws, createdAtUtc: '2024-05-03T10:15:00Z' },
    ] : [],
    sessions: sample ? [
      { sessionId: 'ses-local-jonas', userId: 'jonas.berg', platform: 'macOS', clientVersion: '0.1.104', identityProvider: 'tavelo', lastSeenAtUtc: daysFromNow(-1), revokedAtUtc: null },
      { sessionId: 'ses-local-crew', userId: 'crew.001', platform: 'web', clientVersion: '2026.1', identityProvider: 'tavelo', lastSeenAtUtc: daysFromNow(-20), revokedAtUtc: daysFromNow(-19) },
    ] : [],
    scimTokens: [],
  };
}

function adminOf(workspace) {
  workspace.administration ??= sampleAdministration(workspace);
  workspace.teamMembers ??= {};
  workspace.channelMembers ??= {};
  return workspace.administration;
}

function load(ctx, right) {
  const workspace = requireLease(ctx);
  const member = currentMember(workspace);
  const admin = adminOf(workspace);
  const manager = member.role === 'owner' || member.role === 'admin';
  if (right === 'manage' && !manager) throw new HttpError(403, 'Keine Berechtigung zur Verwaltung.');
  if (right === 'owner' && member.role !== 'owner') throw new HttpError(403, 'Nur der Owner darf das.');
  if (right === 'invite' && member.role === 'guest') throw new HttpError(403, 'Gäste können nicht einladen.');
  return { workspace, member, admin };
}

function record(workspace, admin, actor, action, targetType, targetId) {
  admin.audit.unshift({ auditId: newId('aud'), action, actorUserId: actor.userId, targetType, targetId, createdAtUtc: now() });
}

function memberOf(workspace, membershipId) {
  const member = workspace.members.find((entry) => entry.membershipId === membershipId);
  if (!member) throw new HttpError(404, 'Mitglied nicht gefunden.');
  return member;
}

function otherMember(ctx, workspace, actor) {
  const member = memberOf(workspace, ctx.params.membershipId);
  if (member.membershipId === actor.membershipId) throw new HttpError(422, 'Die eigene Mitgliedschaft lässt sich hier nicht ändern.');
  if (member.role === 'owner') throw new HttpError(403, 'Der Owner lässt sich nicht ändern.');
  return member;
}

function invitationOf(ctx, admin) {
  const invitation = admin.invitations.find((entry) => entry.invitationId === ctx.params.invitationId);
  if (!invitation) throw new HttpError(404, 'Einladung nicht gefunden.');
  return invitation;
}

// Member lists of a team (the default team's owners, admins and members belong to it) or of a
// private channel, in pages.
function teamMembers(workspace, teamId) {
  const team = workspace.teams.find((entry) => entry.teamId === teamId);
  if (!team) throw new HttpError(404, 'Team nicht gefunden.');
  if (!workspace.teamMembers[teamId]) {
    workspace.teamMembers[teamId] = team.isDefault ? workspace.members.filter((m) => m.role !== 'guest').map((m) => m.membershipId) : [];
  }
  return { team, ids: workspace.teamMembers[teamId] };
}

function channelMembers(workspace, channelId) {
  const channel = workspace.channels.find((entry) => entry.channelId === channelId && entry.visibility === 'private');
  if (!channel) throw new HttpError(404, 'Privater Kanal nicht gefunden.');
  workspace.channelMembers[channelId] ??= [];
  return workspace.channelMembers[channelId];
}

const membersPage = (ctx, workspace, ids) =>
  pageOf(ctx, ids.map((membershipId) => workspace.members.find((m) => m.membershipId === membershipId)).filter(Boolean).map(({ membershipId, userId, role }) => ({ membershipId, userId, role })));

function setMembership(list, membershipId, present) {
  const index = list.indexOf(membershipId);
  if (present && index < 0) list.push(membershipId);
  if (!present && index >= 0) list.splice(index, 1);
}

function policyFields(body, current) {
  const days = (value, max, field) => {
    if (!Number.isInteger(value) || value < 1 || value > max) throw new HttpError(422, `${field} muss zwischen 1 und ${max} Tagen liegen.`);
    return value;
  };
  const sso = body.ssoMode === 'required' ? 'required' : body.ssoMode === 'disabled' ? 'disabled' : null;
  if (!sso) throw new HttpError(422, 'Unbekannter Single-Sign-on-Modus.');
  const provider = typeof body.requiredIdentityProvider === 'string' ? body.requiredIdentityProvider.trim() : '';
  if (sso === 'required' && provider === '') throw new HttpError(422, 'Für Single Sign-on fehlt der Identity Provider.');
  return {
    ...current,
    allowGuests: body.allowGuests === true,
    allowExternalFileSharing: body.allowExternalFileSharing === true,
    retentionHoldEnabled: body.retentionHoldEnabled === true,
    messageRetentionDays: days(body.messageRetentionDays, 3650, 'Die Aufbewahrung von Nachrichten'),
    fileRetentionDays: days(body.fileRetentionDays, 3650, 'Die Aufbewahrung von Dateien'),
    meetingRecordingRetentionDays: days(body.meetingRecordingRetentionDays, 365, 'Die Aufbewahrung von Aufzeichnungen'),
    ssoMode: sso,
    requiredIdentityProvider: sso === 'required' ? provider : null,
    requiredEmailDomain: sso === 'required' && typeof body.requiredEmailDomain === 'string' && body.requiredEmailDomain.trim() ? body.requiredEmailDomain.trim() : null,
    version: current.version + 1,
  };
}

const scimView = ({ tokenId, name, expiresAtUtc, lastUsedAtUtc, revokedAtUtc }) => ({ tokenId, name, expiresAtUtc, lastUsedAtUtc, revokedAtUtc });
const WS = '/api/workspaces/v1/:workspaceId';

export default [
  ['PATCH', WS, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'owner');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const name = typeof body.name === 'string' ? body.name.trim() : '';
      if (name.length < 2 || name.length > 100) throw new HttpError(422, 'Der Workspace-Name muss 2 bis 100 Zeichen haben.');
      Object.assign(workspace.summary, { name, updatedAtUtc: now() });
      record(workspace, admin, member, 'workspace.renamed', 'workspace', workspace.summary.workspaceId);
      return workspace.summary;
    });
  }],
  ['PATCH', `${WS}/members/:membershipId/role`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'manage');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const target = otherMember(ctx, workspace, member);
      if (!ROLES.has(body.role)) throw new HttpError(422, 'Unbekannte Rolle.');
      if (body.role === 'admin' && member.role !== 'owner') throw new HttpError(403, 'Nur der Owner ernennt Admins.');
      target.role = body.role;
      record(workspace, admin, member, 'member.role_changed', 'membership', target.membershipId);
      return target;
    });
  }],
  ['DELETE', `${WS}/members/:membershipId`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'manage');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const target = otherMember(ctx, workspace, member);
      workspace.members.splice(workspace.members.indexOf(target), 1);
      for (const list of [...Object.values(workspace.teamMembers), ...Object.values(workspace.channelMembers)]) setMembership(list, target.membershipId, false);
      record(workspace, admin, member, 'member.removed', 'membership', target.membershipId);
      return { removed: true };
    });
  }],
  ['POST', `${WS}/ownership-transfer`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'owner');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const target = memberOf(workspace, body.newOwnerMembershipId);
      if (target.membershipId === member.membershipId || target.role === 'guest') throw new HttpError(422, 'Dieses Mitglied kann kein Owner werden.');
      target.role = 'owner';
      member.role = 'admin';
      workspace.summary.role = 'admin';
      record(workspace, admin, member, 'workspace.ownership_transferred', 'membership', target.membershipId);
      return { ownerMembershipId: target.membershipId };
    });
  }],
  ['POST', `${WS}/leave`, (ctx) => {
    const { workspace, member } = load(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (member.role === 'owner') throw new HttpError(409, 'Der Owner kann den Workspace nicht verlassen.');
      const data = workspaceData(ctx);
      data.workspaces.splice(data.workspaces.indexOf(workspace), 1);
      return { left: true };
    });
  }],

  ['GET', `${WS}/invitations`, (ctx) => json(200, pageOf(ctx, load(ctx, 'invite').admin.invitations))],
  ['POST', `${WS}/invitations/email/resolve`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'invite');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const email = typeof body.email === 'string' ? body.email.trim().toLowerCase() : '';
      if (!/^[^@\s]+@[^@\s]+\.[^@\s]+$/.test(email)) throw new HttpError(422, 'Die E-Mail-Adresse ist ungültig.');
      const role = ROLES.has(body.role) ? body.role : null;
      if (!role || (role === 'admin' && member.role !== 'owner')) throw new HttpError(422, 'Diese Rolle kann nicht vergeben werden.');
      const teamIds = Array.isArray(body.teamIds) ? body.teamIds.filter((id) => workspace.teams.some((team) => team.teamId === id)) : [];
      if (role === 'guest' && teamIds.length === 0) throw new HttpError(422, 'Ein Gast braucht mindestens ein Team.');
      if (role === 'guest' && !admin.policy.allowGuests) throw new HttpError(403, 'Gäste sind in diesem Workspace nicht zugelassen.');
      if (email === TWO_ACCOUNTS && !body.inviteeUserId) {
        return {
          kind: 'selectionRequired',
          candidates: [
            { userId: 'nina.studio', displayName: 'Nina Sommer', accountReference: 'TV-4821' },
            { userId: 'nina.privat', displayName: 'Nina Sommer', accountReference: 'TV-7730' },
          ],
        };
      }
      const existing = MEMBER_ADDRESSES[email] && workspace.members.find((m) => m.membershipId === MEMBER_ADDRESSES[email]);
      if (existing) {
        for (const teamId of teamIds) setMembership(teamMembers(workspace, teamId).ids, existing.membershipId, true);
        return { kind: 'existingMember', membershipId: existing.membershipId };
      }
      const invitation = {
        invitationId: newId('inv'), inviteeEmail: email, inviteeUserId: typeof body.inviteeUserId === 'string' ? body.inviteeUserId : null,
        role, teamIds, expiresAtUtc: daysFromNow(14), acceptedAtUtc: null, revokedAtUtc: null,
      };
      admin.invitations.unshift(invitation);
      record(workspace, admin, member, 'invitation.sent', 'invitation', invitation.invitationId);
      return { kind: 'invitationSent', invitation };
    });
  }],
  ['POST', `${WS}/invitations/:invitationId/resend`, (ctx) => {
    const { admin } = load(ctx, 'invite');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const invitation = invitationOf(ctx, admin);
      if (invitation.acceptedAtUtc || invitation.revokedAtUtc) throw new HttpError(409, 'Die Einladung ist nicht mehr offen.');
      invitation.expiresAtUtc = daysFromNow(14);
      return invitation;
    });
  }],
  ['DELETE', `${WS}/invitations/:invitationId`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'invite');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const invitation = invitationOf(ctx, admin);
      invitation.revokedAtUtc ??= now();
      record(workspace, admin, member, 'invitation.revoked', 'invitation', invitation.invitationId);
      return invitation;
    });
  }],

  ['GET', `${WS}/teams/:teamId/members`, (ctx) => {
    const { workspace } = load(ctx, 'manage');
    return json(200, membersPage(ctx, workspace, teamMembers(workspace, ctx.params.teamId).ids));
  }],
  ...['PUT', 'DELETE'].map((method) => [method, `${WS}/teams/:teamId/members/:membershipId`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'manage');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const { team, ids } = teamMembers(workspace, ctx.params.teamId);
      const target = memberOf(workspace, ctx.params.membershipId);
      if (team.isDefault && target.role !== 'guest') throw new HttpError(409, 'Owner, Admins und Mitglieder gehören automatisch zum Standardteam.');
      setMembership(ids, target.membershipId, method === 'PUT');
      record(workspace, admin, member, method === 'PUT' ? 'team.member_added' : 'team.member_removed', 'membership', target.membershipId);
      return { teamId: team.teamId, membershipId: target.membershipId, member: method === 'PUT' };
    });
  }]),
  ['GET', `${WS}/channels/:channelId/members`, (ctx) => {
    const { workspace } = load(ctx, 'manage');
    return json(200, membersPage(ctx, workspace, channelMembers(workspace, ctx.params.channelId)));
  }],
  ...['PUT', 'DELETE'].map((method) => [method, `${WS}/channels/:channelId/members/:membershipId`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'manage');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const ids = channelMembers(workspace, ctx.params.channelId);
      const target = memberOf(workspace, ctx.params.membershipId);
      setMembership(ids, target.membershipId, method === 'PUT');
      record(workspace, admin, member, method === 'PUT' ? 'channel.member_added' : 'channel.member_removed', 'membership', target.membershipId);
      return { channelId: ctx.params.channelId, membershipId: target.membershipId, member: method === 'PUT' };
    });
  }]),

  ['GET', `${WS}/governance/policy`, (ctx) => json(200, load(ctx, 'manage').admin.policy)],
  ['PUT', `${WS}/governance/policy`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'owner');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (body.expectedVersion !== admin.policy.version) throw new HttpError(409, 'Die Richtlinie wurde inzwischen geändert.');
      admin.policy = policyFields(body, admin.policy);
      record(workspace, admin, member, 'policy.updated', 'policy', workspace.summary.workspaceId);
      return admin.policy;
    });
  }],
  ['GET', `${WS}/governance/audit`, (ctx) => json(200, pageOf(ctx, load(ctx, 'manage').admin.audit))],
  ['GET', `${WS}/governance/sessions`, (ctx) => json(200, pageOf(ctx, load(ctx, 'manage').admin.sessions))],
  ['POST', `${WS}/governance/sessions/:sessionId/revoke`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'manage');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const session = admin.sessions.find((entry) => entry.sessionId === ctx.params.sessionId);
      if (!session) throw new HttpError(404, 'Sitzung nicht gefunden.');
      session.revokedAtUtc ??= now();
      record(workspace, admin, member, 'session.revoked', 'session', session.sessionId);
      return session;
    });
  }],
  ['GET', `${WS}/governance/scim-tokens`, (ctx) => json(200, pageOf(ctx, load(ctx, 'owner').admin.scimTokens.map(scimView)))],
  // Not through writeOnce: a retried create must not hand the token out a second time.
  ['POST', `${WS}/governance/scim-tokens`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'owner');
    const name = typeof ctx.json().name === 'string' ? ctx.json().name.trim() : '';
    if (name.length < 2 || name.length > 100) throw new HttpError(422, 'Der Name braucht 2 bis 100 Zeichen.');
    const accessToken = `scim_${randomToken(32)}`;
    const token = { tokenId: newId('scim'), name, expiresAtUtc: daysFromNow(365), lastUsedAtUtc: null, revokedAtUtc: null, tokenHash: sha256Base64Url(accessToken) };
    admin.scimTokens.unshift(token);
    record(workspace, admin, member, 'scim.token_created', 'scimToken', token.tokenId);
    return json(201, { ...scimView(token), accessToken });
  }],
  ['POST', `${WS}/governance/scim-tokens/:tokenId/revoke`, (ctx) => {
    const { workspace, member, admin } = load(ctx, 'owner');
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const token = admin.scimTokens.find((entry) => entry.tokenId === ctx.params.tokenId);
      if (!token) throw new HttpError(404, 'SCIM-Zugang nicht gefunden.');
      token.revokedAtUtc ??= now();
      record(workspace, admin, member, 'scim.token_revoked', 'scimToken', token.tokenId);
      return scimView(token);
    });
  }],
];
