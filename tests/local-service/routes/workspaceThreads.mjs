// Threads, single messages and reactions of the sample workspaces' channels.
import { HttpError, json } from '../router.mjs';
import { channelOf, currentMember, pageOf, requireLease, workspaceData } from './workspaceSample.mjs';

// The welcome message of the sample channel carries a thread with one reply.
function seedThread(ctx, workspace) {
  const data = workspaceData(ctx);
  data.threadSeeded ??= {};
  if (data.threadSeeded[workspace.summary.workspaceId]) return;
  data.threadSeeded[workspace.summary.workspaceId] = true;
  const welcome = (workspace.messages['ch-local-general'] ?? []).find((entry) => entry.messageId === 'msg-local-1');
  if (!welcome) return;
  workspace.messages['ch-local-general'].push({
    ...welcome,
    messageId: 'msg-local-reply-1',
    parentMessageId: welcome.messageId,
    senderMembershipId: currentMember(workspace).membershipId,
    text: 'Schön, dass ihr da seid.',
    createdAtUtc: new Date(Date.parse(welcome.createdAtUtc) + 60_000).toISOString(),
    updatedAtUtc: new Date(Date.parse(welcome.createdAtUtc) + 60_000).toISOString(),
    attachments: [],
  });
}

function messageOf(ctx) {
  const workspace = requireLease(ctx);
  seedThread(ctx, workspace);
  const channel = channelOf(workspace, ctx.params.channelId);
  const message = (workspace.messages[channel.channelId] ?? []).find((entry) => entry.messageId === ctx.params.messageId);
  if (!message) throw new HttpError(404, 'Nachricht nicht gefunden.');
  return { workspace, channel, message };
}

function reactionsOf(ctx, messageId) {
  const data = workspaceData(ctx);
  data.reactions ??= {};
  data.reactions[messageId] ??= [];
  return data.reactions[messageId];
}

const message = '/api/workspaces/v1/:workspaceId/channels/:channelId/messages/:messageId';

function react(ctx, add) {
  const { workspace, message: target } = messageOf(ctx);
  const { emoji } = ctx.json();
  if (typeof emoji !== 'string' || emoji === '' || emoji.length > 16) throw new HttpError(422, 'Ungültige Reaktion.');
  const own = currentMember(workspace).membershipId;
  const list = reactionsOf(ctx, target.messageId);
  const kept = list.filter((r) => !(r.membershipId === own && r.emoji === emoji));
  if (add) kept.push({ messageId: target.messageId, membershipId: own, emoji, createdAtUtc: new Date().toISOString() });
  workspaceData(ctx).reactions[target.messageId] = kept;
  return json(200, kept);
}

export default [
  ['GET', message, (ctx) => json(200, messageOf(ctx).message)],
  ['GET', `${message}/replies`, (ctx) => {
    const { workspace, channel, message: parent } = messageOf(ctx);
    const replies = (workspace.messages[channel.channelId] ?? [])
      .filter((entry) => entry.parentMessageId === parent.messageId)
      .sort((a, b) => (a.createdAtUtc < b.createdAtUtc ? -1 : 1));
    return json(200, pageOf(ctx, replies));
  }],
  ['GET', `${message}/reactions`, (ctx) => json(200, reactionsOf(ctx, messageOf(ctx).message.messageId))],
  ['PUT', `${message}/reactions`, (ctx) => react(ctx, true)],
  ['DELETE', `${message}/reactions`, (ctx) => react(ctx, false)],
];
