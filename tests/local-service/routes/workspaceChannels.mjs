// Channels of the sample workspaces: creating teams and channels, a channel's record, its
// messages (newest first; a post is stored once per clientRequestId), posting policy, pins
// and read state.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { attachmentOf } from './workspaceFiles.mjs';
import {
  channelOf, channelRecord, currentMember, limitOf, messageRecord, once, requireLease,
} from './workspaceSample.mjs';

const MESSAGE_TEXT_LIMIT = 8000;
const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;

function openChannel(ctx) {
  const workspace = requireLease(ctx);
  return { workspace, channel: channelOf(workspace, ctx.params.channelId) };
}

function messagesOf(workspace, channelId) {
  workspace.messages[channelId] ??= [];
  return workspace.messages[channelId];
}

function messageOf(workspace, channelId, messageId) {
  const message = messagesOf(workspace, channelId).find((entry) => entry.messageId === messageId);
  if (!message) throw new HttpError(404, 'Nachricht nicht gefunden.');
  return message;
}

function setPin(ctx, pinned) {
  const { workspace, channel } = openChannel(ctx);
  const message = messageOf(workspace, channel.channelId, ctx.params.messageId);
  message.isPinned = pinned;
  message.version += 1;
  message.updatedAtUtc = new Date().toISOString();
  return json(200, message);
}

export default [
  ['POST', '/api/workspaces/v1/:workspaceId/teams', (ctx) => {
    const workspace = requireLease(ctx);
    const { name, isPrivate, clientRequestId } = ctx.json();
    if (typeof name !== 'string' || name.trim() === '') throw new HttpError(422, 'Der Teamname fehlt.');
    return json(201, once(ctx, clientRequestId, () => {
      const team = { teamId: newId('team'), name: name.trim(), isDefault: false, isPrivate: isPrivate === true };
      workspace.teams.push(team);
      return team;
    }));
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/channels', (ctx) => {
    const workspace = requireLease(ctx);
    const { name, description, visibility, teamId, postingPolicy, clientRequestId } = ctx.json();
    if (typeof name !== 'string' || name.trim() === '') throw new HttpError(422, 'Der Kanalname fehlt.');
    return json(201, once(ctx, clientRequestId, () => {
      const channel = channelRecord(workspace.summary.workspaceId, newId('ch'), name.trim(), description ?? '', {
        teamId: teamId ?? null,
        visibility: visibility === 'private' ? 'private' : 'public',
        postingPolicy: postingPolicy ?? null,
        createdByMembershipId: currentMember(workspace).membershipId,
        updatedAtUtc: new Date().toISOString(),
      });
      workspace.channels.push(channel);
      return channel;
    }));
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/channels/:channelId', (ctx) => json(200, openChannel(ctx).channel)],
  ['GET', '/api/workspaces/v1/:workspaceId/channels/:channelId/messages', (ctx) => {
    const { workspace, channel } = openChannel(ctx);
    const items = [...messagesOf(workspace, channel.channelId)]
      .filter((message) => message.parentMessageId === null)
      .sort((a, b) => (a.createdAtUtc < b.createdAtUtc ? 1 : -1))
      .slice(0, limitOf(ctx));
    return json(200, { items, nextCursor: null });
  }],
  ['POST', '/api/workspaces/v1/:workspaceId/channels/:channelId/messages', (ctx) => {
    const { workspace, channel } = openChannel(ctx);
    const { text, parentMessageId, clientRequestId, attachmentFileIds, expectedMembershipId } = ctx.json();
    const member = currentMember(workspace);
    // The window names the membership it wrote as; an automation client sends no such field.
    if (expectedMembershipId !== undefined && expectedMembershipId !== member.membershipId) {
      return json(409, { detail: 'Die Mitgliedschaft wurde geändert.', errorCode: 'membership-changed' });
    }
    if (channel.permissions && !channel.permissions.canPost) throw new HttpError(403, 'Du darfst in diesem Kanal nicht schreiben.');
    const body = typeof text === 'string' ? text.trim() : '';
    const attachments = Array.isArray(attachmentFileIds) ? attachmentFileIds : [];
    if ((body === '' && attachments.length === 0) || body.length > MESSAGE_TEXT_LIMIT) {
      throw new HttpError(422, 'Die Nachricht ist ungültig.');
    }
    return json(201, once(ctx, clientRequestId, () => {
      const message = messageRecord(workspace.summary.workspaceId, channel.channelId, newId('msg'), member.membershipId, body, new Date().toISOString());
      message.parentMessageId = typeof parentMessageId === 'string' ? parentMessageId : null;
      message.attachments = attachments.map((fileId) => attachmentOf(ctx, fileId));
      messagesOf(workspace, channel.channelId).push(message);
      return message;
    }));
  }],
  ['PUT', '/api/workspaces/v1/:workspaceId/channels/:channelId/posting-policy', (ctx) => {
    const { channel } = openChannel(ctx);
    const { postingPolicy, expectedUpdatedAtUtc, clientRequestId } = ctx.json();
    return json(200, once(ctx, clientRequestId, () => {
      if (expectedUpdatedAtUtc !== channel.updatedAtUtc) return channel;
      channel.postingPolicy = postingPolicy ?? null;
      channel.updatedAtUtc = new Date().toISOString();
      return structuredClone(channel);
    }));
  }],
  ['PUT', '/api/workspaces/v1/:workspaceId/channels/:channelId/messages/:messageId/pin', (ctx) => setPin(ctx, true)],
  ['DELETE', '/api/workspaces/v1/:workspaceId/channels/:channelId/messages/:messageId/pin', (ctx) => setPin(ctx, false)],
  ['PUT', '/api/workspaces/v1/:workspaceId/channels/:channelId/read-state', (ctx) => {
    const { workspace, channel } = openChannel(ctx);
    const { lastReadMessageId } = ctx.json();
    const newest = [...messagesOf(workspace, channel.channelId)].sort((a, b) => (a.createdAtUtc < b.createdAtUtc ? 1 : -1))[0];
    workspace.readStates[channel.channelId] = {
      workspaceId: workspace.summary.workspaceId,
      channelId: channel.channelId,
      membershipId: currentMember(workspace).membershipId,
      unreadCount: 0,
      lastReadMessageId: typeof lastReadMessageId === 'string' ? lastReadMessageId : newest?.messageId ?? null,
      lastReadAtUtc: new Date().toISOString(),
    };
    return json(200, workspace.readStates[channel.channelId]);
  }],
  ['GET', '/api/workspaces/v1/:workspaceId/channels/:channelId/read-state', (ctx) => {
    const { workspace, channel } = openChannel(ctx);
    const messages = messagesOf(workspace, channel.channelId);
    return json(200, workspace.readStates[channel.channelId] ?? {
      workspaceId: workspace.summary.workspaceId,
      channelId: channel.channelId,
      membershipId: currentMember(workspace).membershipId,
      unreadCount: messages.length,
      lastReadMessageId: null,
      lastReadAtUtc: null,
    });
  }],
];
