// Personal conversations and their messages, each user's own (personalViews.mjs).
import { HttpError, json } from '../router.mjs';
import { changeForBoth, deliverFromCounterpart, findConversation, findMessage, followNewest, ownView } from './personalViews.mjs';

function pageParams(ctx, fallbackSize) {
  const page = Math.max(1, Number.parseInt(ctx.query.get('page') ?? '1', 10) || 1);
  const pageSize = Math.max(1, Number.parseInt(ctx.query.get('pageSize') ?? String(fallbackSize), 10) || fallbackSize);
  return { page, pageSize };
}

function paged(items, { page, pageSize }) {
  const hasMore = items.length > page * pageSize;
  return { items: items.slice((page - 1) * pageSize, page * pageSize), page, pageSize, hasMore, nextPage: hasMore ? page + 1 : 0 };
}

const FILTERS = {
  all: (c) => !c.isArchived,
  unread: (c) => !c.isArchived && c.unreadFromQuessam + c.unreadFromSystem > 0,
  online: (c) => !c.isArchived && c.isOnline,
  archived: (c) => c.isArchived,
};

function setReaction(ctx, add) {
  const { userId } = ctx.requireSession();
  const emoji = ctx.query.get('action') ?? '';
  const message = changeForBoth(ctx, userId, ctx.params.messageId, 'personal.reaction.changed', (copy) => {
    const reactions = (copy.receiverReactions ?? []).filter((r) => r !== emoji);
    copy.receiverReactions = add ? [...reactions, emoji] : reactions;
  });
  return json(200, { reactions: message.receiverReactions });
}

function setArchived(ctx, archived) {
  findConversation(ownView(ctx).view, ctx.params.conversationId).isArchived = archived;
  return json(200, { success: true });
}

// Only the sender edits a message or deletes it for everyone.
function ownMessage(ctx, what) {
  const { userId, view } = ownView(ctx);
  if (!findMessage(view, ctx.params.messageId).message.isOutgoing) {
    throw new HttpError(403, `Nur eigene Nachrichten können ${what} werden.`);
  }
  return userId;
}

export default [
  ['GET', '/api/mobile/messenger/conversations', (ctx) => {
    const { view } = ownView(ctx);
    const filter = FILTERS[ctx.query.get('filter') ?? 'all'] ?? FILTERS.all;
    return json(200, paged(view.conversations.filter(filter), pageParams(ctx, 30)));
  }],
  ['GET', '/api/mobile/messenger/conversations/:conversationId', (ctx) => {
    const { view } = ownView(ctx);
    const conversation = findConversation(view, ctx.params.conversationId);
    const newestFirst = [...(view.messages[conversation.conversationId] ?? [])].reverse();
    const page = paged(newestFirst, pageParams(ctx, 50));
    const items = page.items.reverse().map((m) => ({ ...m, conversationId: conversation.conversationId }));
    return json(200, { conversation, messages: { ...page, items } });
  }],
  // Gone from the user's own view only; the other party keeps theirs.
  ['DELETE', '/api/mobile/messenger/conversations/:conversationId', (ctx) => {
    const { view } = ownView(ctx);
    const conversation = findConversation(view, ctx.params.conversationId);
    view.conversations = view.conversations.filter((c) => c !== conversation);
    delete view.messages[conversation.conversationId];
    return json(200, { success: true });
  }],
  ['PUT', '/api/mobile/messenger/conversations/:conversationId/archive', (ctx) => setArchived(ctx, true)],
  ['DELETE', '/api/mobile/messenger/conversations/:conversationId/archive', (ctx) => setArchived(ctx, false)],
  ['POST', '/api/mobile/messenger/messages/:messageId/read', (ctx) => {
    const { view } = ownView(ctx);
    const { conversationId, message } = findMessage(view, ctx.params.messageId);
    if (!message.isOutgoing && !message.isRead) {
      message.isRead = true;
      const conversation = view.conversations.find((c) => c.conversationId === conversationId);
      if (conversation) conversation.unreadFromQuessam = Math.max(0, conversation.unreadFromQuessam - 1);
    }
    return json(200, { success: true });
  }],
  ['PATCH', '/api/mobile/messenger/messages/:messageId', (ctx) => {
    const userId = ownMessage(ctx, 'bearbeitet');
    const text = ctx.json().messageText;
    if (typeof text !== 'string' || text.trim() === '') throw new HttpError(400, 'Der Nachrichtentext fehlt.');
    changeForBoth(ctx, userId, ctx.params.messageId, 'personal.message.updated', (copy) => {
      Object.assign(copy, { messageText: text, isEdited: true });
    });
    return json(200, { success: true });
  }],
  // Deleted for the user only; the other party keeps their copy.
  ['DELETE', '/api/mobile/messenger/messages/:messageId', (ctx) => {
    const { view } = ownView(ctx);
    const { conversationId, messages, message } = findMessage(view, ctx.params.messageId);
    view.messages[conversationId] = messages.filter((m) => m !== message);
    if (messages.at(-1) === message) followNewest(view, conversationId);
    return json(200, { success: true });
  }],
  ['DELETE', '/api/mobile/messenger/messages/:messageId/everyone', (ctx) => {
    const userId = ownMessage(ctx, 'für alle gelöscht');
    // What was deleted for everyone keeps its place only: no content, nothing left to edit or delete.
    changeForBoth(ctx, userId, ctx.params.messageId, 'personal.message.deleted', (copy) => {
      Object.assign(copy, { isDeleted: true, messageText: '', freeMedia: [], payMedia: [], canEdit: false, canDeleteForEveryone: false });
    });
    return json(200, { success: true });
  }],
  // Control: the counterpart writes into one of the sample account's conversations. Stored,
  // listed in the account's personal notifications and announced to its realtime connection
  // (when one runs), as the real service does; a counterpart who is a local user has it in their
  // own view as their message.
  ['POST', '/__local/conversations/:conversationId/incoming', async (ctx) => {
    const { messageText } = ctx.json();
    if (typeof messageText !== 'string' || messageText === '') throw new HttpError(400, 'messageText fehlt.');
    const { message, announced } = deliverFromCounterpart(ctx, ctx.params.conversationId, messageText);
    // The message is stored whatever the push meets; the answer says how many sessions took it.
    return json(200, { messageId: message.messageId, sessions: await announced });
  }],
  ['PUT', '/api/mobile/messenger/messages/:messageId/reactions', (ctx) => setReaction(ctx, true)],
  ['DELETE', '/api/mobile/messenger/messages/:messageId/reactions', (ctx) => setReaction(ctx, false)],
];
