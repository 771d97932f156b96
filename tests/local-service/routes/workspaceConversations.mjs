// Direct and group conversations of the sample workspaces: the member's conversations, starting
// one, its messages (newest first; a post is stored once per clientRequestId), pins, read state
// and reactions. Conversations are also read through the channel routes (workspaceSample's
// channelOf), as the service does. A control route lets tests and development refuse the
// posting of conversation messages for a while.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { attachmentOf } from './workspaceFiles.mjs';
import {
  conversationOf, conversationsOf, currentMember, messageRecord, once, pageOf, requireLease, workspaceData, workspaceOf,
} from './workspaceSample.mjs';

const MESSAGE_TEXT_LIMIT = 8000;
const NAME_LIMIT = 100;
const newId = (prefix) => `${prefix}-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;
const base = '/api/workspaces/v1/:workspaceId/conversations';
const message = `${base}/:conversationId/messages/:messageId`;

// Only conversations the caller takes part in exist for the caller.
function openConversation(ctx) {
  const workspace = requireLease(ctx);
  return { workspace, conversation: conversationOf(workspace, ctx.params.conversationId) };
}

function messagesOf(workspace, conversationId) {
  workspace.messages[conversationId] ??= [];
  return workspace.messages[conversationId];
}

const newestFirst = (list) => [...list].sort((a, b) => (a.createdAtUtc < b.createdAtUtc ? 1 : a.createdAtUtc > b.createdAtUtc ? -1 : 0));

function messageOf(ctx) {
  const { workspace, conversation } = openConversation(ctx);
  const found = messagesOf(workspace, conversation.conversationId).find((entry) => entry.messageId === ctx.params.messageId);
  if (!found) throw new HttpError(404, 'Nachricht nicht gefunden.');
  return { workspace, conversation, message: found };
}

function checkNewConversation(workspace, body) {
  const { kind, name, participantMembershipIds } = body;
  if (kind !== 'direct' && kind !== 'group') throw new HttpError(422, 'Unbekannte Art der Unterhaltung.');
  const own = currentMember(workspace).membershipId;
  const others = Array.isArray(participantMembershipIds) ? [...new Set(participantMembershipIds)].filter((id) => id !== own) : [];
  for (const id of others) {
    const member = workspace.members.find((entry) => entry.membershipId === id);
    if (!member || member.status !== 'active') throw new HttpError(422, 'Unbekanntes Mitglied.');
  }
  if (kind === 'direct' && others.length !== 1) throw new HttpError(422, 'Ein Direktchat braucht genau eine Person.');
  const trimmed = typeof name === 'string' ? name.trim() : '';
  if (kind === 'group' && (others.length < 2 || trimmed.length < 2 || trimmed.length > NAME_LIMIT)) {
    throw new HttpError(422, 'Ein Gruppenchat braucht zwei Personen und einen Namen.');
  }
  return { kind, name: kind === 'group' ? trimmed : null, participants: [own, ...others] };
}

function readStateOf(workspace, conversation) {
  const own = currentMember(workspace).membershipId;
  const kept = workspace.readStates[conversation.conversationId];
  const messages = newestFirst(messagesOf(workspace, conversation.conversationId));
  const readAt = kept?.lastReadAtUtc ?? null;
  const unreadCount = messages.filter((entry) => entry.senderMembershipId !== own && (readAt === null || entry.createdAtUtc > readAt)).length;
  return {
    workspaceId: workspace.summary.workspaceId,
    channelId: conversation.conversationId,
    membershipId: own,
    unreadCount,
    lastReadMessageId: kept?.lastReadMessageId ?? null,
    lastReadAtUtc: readAt,
  };
}

function reactionsOf(ctx, messageId) {
  const data = workspaceData(ctx);
  data.reactions ??= {};
  data.reactions[messageId] ??= [];
  return data.reactions[messageId];
}

function react(ctx, add) {
  const { workspace, message: target } = messageOf(ctx);
  const { emoji } = ctx.json();
  if (typeof emoji !== 'string' || emoji === '' || emoji.length > 16) throw new HttpError(422, 'Ungültige Reaktion.');
  const own = currentMember(workspace).membershipId;
  const kept = reactionsOf(ctx, target.messageId).filter((r) => !(r.membershipId === own && r.emoji === emoji));
  if (add) kept.push({ messageId: target.messageId, membershipId: own, emoji, createdAtUtc: new Date().toISOString() });
  workspaceData(ctx).reactions[target.messageId] = kept;
  return json(200, kept);
}

export default [
  // Development scripting: {refuseWith: status} makes every post of a conversation message in
  // this workspace fail with that status until {refuseWith: null}.
  ['PUT', '/__local/workspaces/:workspaceId/conversation-sending', (ctx) => {
    const workspace = workspaceOf(ctx);
    const { refuseWith } = ctx.json();
    if (refuseWith !== null && !(Number.isInteger(refuseWith) && refuseWith >= 400 && refuseWith <= 599)) {
      throw new HttpError(400, 'refuseWith ist ein Fehlerstatus oder null.');
    }
    workspace.conversationSendingRefused = refuseWith;
    return json(200, { refuseWith });
  }],
  ['GET', base, (ctx) => {
    const workspace = requireLease(ctx);
    return json(200, pageOf(ctx, conversationsOf(workspace)));
  }],
  ['POST', base, (ctx) => {
    const workspace = requireLease(ctx);
    const body = ctx.json();
    const { kind, name, participants } = checkNewConversation(workspace, body);
    return json(201, once(ctx, body.clientRequestId, () => {
      // One direct conversation per pair: starting it again answers the existing one.
      const existing = kind === 'direct' && conversationsOf(workspace).find((entry) =>
        entry.kind === 'direct' && participants.every((id) => entry.participantMembershipIds.includes(id)));
      if (existing) return existing;
      const conversation = {
        conversationId: newId('conv'),
        workspaceId: workspace.summary.workspaceId,
        kind,
        name,
        participantMembershipIds: participants,
        createdAtUtc: new Date().toISOString(),
      };
      workspace.conversations.push(conversation);
      return conversation;
    }));
  }],
  ['GET', `${base}/:conversationId/messages`, (ctx) => {
    const { workspace, conversation } = openConversation(ctx);
    return json(200, pageOf(ctx, newestFirst(messagesOf(workspace, conversation.conversationId))));
  }],
  ['POST', `${base}/:conversationId/messages`, (ctx) => {
    const { workspace, conversation } = openConversation(ctx);
    if (workspace.conversationSendingRefused) {
      throw new HttpError(workspace.conversationSendingRefused, 'Nachrichten können gerade nicht angenommen werden.');
    }
    const { text, parentMessageId, clientRequestId, attachmentFileIds, expectedMembershipId } = ctx.json();
    const member = currentMember(workspace);
    if (expectedMembershipId !== member.membershipId) {
      return json(409, { detail: 'Die Mitgliedschaft wurde geändert.', errorCode: 'membership-changed' });
    }
    const body = typeof text === 'string' ? text.trim() : '';
    const attachments = Array.isArray(attachmentFileIds) ? attachmentFileIds.filter((id) => typeof id === 'string') : [];
    if ((body === '' && attachments.length === 0) || body.length > MESSAGE_TEXT_LIMIT || attachments.length > 10) {
      throw new HttpError(422, 'Die Nachricht ist ungültig.');
    }
    const messages = messagesOf(workspace, conversation.conversationId);
    if (parentMessageId != null && !messages.some((entry) => entry.messageId === parentMessageId)) {
      throw new HttpError(422, 'Die beantwortete Nachricht gibt es nicht.');
    }
    return json(201, once(ctx, clientRequestId, () => {
      const created = messageRecord(workspace.summary.workspaceId, conversation.conversationId, newId('msg'), member.membershipId, body, new Date().toISOString());
      created.parentMessageId = parentMessageId ?? null;
      created.attachments = attachments.map((fileId) => attachmentOf(ctx, fileId));
      messages.push(created);
      return created;
    }));
  }],
  ['PUT', `${message}/pin`, (ctx) => {
    const { message: target } = messageOf(ctx);
    const { clientRequestId } = ctx.json();
    return json(200, once(ctx, clientRequestId, () => {
      if (target.isDeleted) throw new HttpError(422, 'Eine gelöschte Nachricht wird nicht angeheftet.');
      if (!target.isPinned) {
        target.isPinned = true;
        target.version += 1;
        target.updatedAtUtc = new Date().toISOString();
      }
      return structuredClone(target);
    }));
  }],
  ['GET', `${base}/:conversationId/read-state`, (ctx) => {
    const { workspace, conversation } = openConversation(ctx);
    return json(200, readStateOf(workspace, conversation));
  }],
  ['PUT', `${base}/:conversationId/read-state`, (ctx) => {
    const { workspace, conversation } = openConversation(ctx);
    const { lastReadMessageId } = ctx.json();
    const read = messagesOf(workspace, conversation.conversationId).find((entry) => entry.messageId === lastReadMessageId);
    if (!read) throw new HttpError(422, 'Die gelesene Nachricht gibt es nicht.');
    workspace.readStates[conversation.conversationId] = { lastReadMessageId: read.messageId, lastReadAtUtc: read.createdAtUtc };
    return json(200, readStateOf(workspace, conversation));
  }],
  ['GET', `${message}/reactions`, (ctx) => json(200, reactionsOf(ctx, messageOf(ctx).message.messageId))],
  ['PUT', `${message}/reactions`, (ctx) => react(ctx, true)],
  ['DELETE', `${message}/reactions`, (ctx) => react(ctx, false)],
];
