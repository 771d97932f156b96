// Personal conversations and their messages, with one sample conversation so the development
// program shows a filled chat view. Kept in the scriptable data under `conversations` and
// `messages` (conversation id -> messages, oldest first).
import { HttpError, json } from '../router.mjs';
import { personalUsername } from '../realtime/realtime.mjs';
import { pushTo } from './realtime.mjs';
import { randomToken } from '../store.mjs';
import { addMessageNotification } from './personalNotifications.mjs';

function minutesAgo(minutes) {
  return new Date(Date.now() - minutes * 60_000).toISOString();
}

function sampleData() {
  return {
    conversations: [
      {
        conversationId: 'local-conversation-1',
        counterpartDisplayName: 'Jonas Berg',
        counterpartHandle: 'jonas.berg',
        counterpartId: 'local-user-2',
        counterpartType: 'user',
        previewImageUrl: '',
        lastConversationInfo: 'Bis morgen!',
        lastSendUtc: minutesAgo(5),
        unreadFromQuessam: 1,
        unreadFromSystem: 0,
        isOnline: true,
        isMuted: false,
        isBlocked: false,
        isArchived: false,
        producerId: 'producer-local-2',
        supportsAudioCalls: true,
        supportsVideoCalls: true,
      },
    ],
    messages: {
      'local-conversation-1': [
        { messageId: 'msg-1', isOutgoing: false, messageText: 'Hallo! Hast du die Unterlagen bekommen?', sendTimestampUtc: minutesAgo(30), senderPseudo: 'jonas.berg', isRead: true },
        { messageId: 'msg-2', isOutgoing: true, messageText: 'Ja, danke – **alles da**.', sendTimestampUtc: minutesAgo(20), senderPseudo: 'mara.lindqvist', isRead: true, canEdit: true, canDeleteForEveryone: true },
        {
          messageId: 'msg-4', isOutgoing: false, messageText: 'Ein Blick ins Atelier.', sendTimestampUtc: minutesAgo(12),
          senderPseudo: 'jonas.berg', isRead: true,
          payMedia: [{
            mediaId: 'local-media-1', type: 'image', title: 'Atelier', priceCoinCents: 250, isLocked: true, exists: true,
            thumbnailUrl: 'https://cdn.tavelo.app/__local/library/atelier.jpg',
            blurredThumbnailUrl: 'https://cdn.tavelo.app/__local/library/atelier-blurred.jpg', mediaUrl: '',
          }],
        },
        { messageId: 'msg-3', isOutgoing: false, messageText: 'Bis morgen!', sendTimestampUtc: minutesAgo(5), senderPseudo: 'jonas.berg', isRead: false, receiverReactions: [] },
      ],
    },
  };
}

// The store's reset drops these keys; they come back on the next request.
function data(ctx) {
  if (!ctx.store.data.conversations) Object.assign(ctx.store.data, sampleData());
  return ctx.store.data;
}

export { data as conversationData };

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

function findConversation(ctx) {
  const conversation = data(ctx).conversations.find((c) => c.conversationId === ctx.params.conversationId);
  if (!conversation) throw new HttpError(404, 'Unterhaltung nicht gefunden.');
  return conversation;
}

export function findMessage(ctx) {
  for (const [conversationId, messages] of Object.entries(data(ctx).messages)) {
    const message = messages.find((m) => m.messageId === ctx.params.messageId);
    if (message) return { conversationId, messages, message };
  }
  throw new HttpError(404, 'Nachricht nicht gefunden.');
}

// The list's preview line tells of the newest message, as a send sets it: an edit or a deletion
// of that message changes it too.
function previewOf(message) {
  if (!message) return '';
  return message.isDeleted ? 'Nachricht gelöscht' : message.messageText || 'Medium';
}

function followNewest(ctx, conversationId) {
  const conversation = data(ctx).conversations.find((c) => c.conversationId === conversationId);
  if (conversation) conversation.lastConversationInfo = previewOf(data(ctx).messages[conversationId]?.at(-1));
}

function setReaction(ctx, add) {
  ctx.requireSession();
  const { message } = findMessage(ctx);
  const emoji = ctx.query.get('action') ?? '';
  const reactions = (message.receiverReactions ?? []).filter((r) => r !== emoji);
  message.receiverReactions = add ? [...reactions, emoji] : reactions;
  return json(200, { reactions: message.receiverReactions });
}

function setArchived(ctx, archived) {
  ctx.requireSession();
  findConversation(ctx).isArchived = archived;
  return json(200, { success: true });
}

export default [
  ['GET', '/api/mobile/messenger/conversations', (ctx) => {
    ctx.requireSession();
    const filter = FILTERS[ctx.query.get('filter') ?? 'all'] ?? FILTERS.all;
    return json(200, paged(data(ctx).conversations.filter(filter), pageParams(ctx, 30)));
  }],
  ['GET', '/api/mobile/messenger/conversations/:conversationId', (ctx) => {
    ctx.requireSession();
    const conversation = findConversation(ctx);
    const newestFirst = [...(data(ctx).messages[conversation.conversationId] ?? [])].reverse();
    const page = paged(newestFirst, pageParams(ctx, 50));
    const items = page.items.reverse().map((m) => ({ ...m, conversationId: conversation.conversationId }));
    return json(200, { conversation, messages: { ...page, items } });
  }],
  ['DELETE', '/api/mobile/messenger/conversations/:conversationId', (ctx) => {
    ctx.requireSession();
    const conversation = findConversation(ctx);
    const store = data(ctx);
    store.conversations = store.conversations.filter((c) => c !== conversation);
    delete store.messages[conversation.conversationId];
    return json(200, { success: true });
  }],
  ['PUT', '/api/mobile/messenger/conversations/:conversationId/archive', (ctx) => setArchived(ctx, true)],
  ['DELETE', '/api/mobile/messenger/conversations/:conversationId/archive', (ctx) => setArchived(ctx, false)],
  ['POST', '/api/mobile/messenger/messages/:messageId/read', (ctx) => {
    ctx.requireSession();
    const { conversationId, message } = findMessage(ctx);
    if (!message.isOutgoing && !message.isRead) {
      message.isRead = true;
      const conversation = data(ctx).conversations.find((c) => c.conversationId === conversationId);
      if (conversation) conversation.unreadFromQuessam = Math.max(0, conversation.unreadFromQuessam - 1);
    }
    return json(200, { success: true });
  }],
  ['PATCH', '/api/mobile/messenger/messages/:messageId', (ctx) => {
    ctx.requireSession();
    const { conversationId, messages, message } = findMessage(ctx);
    const text = ctx.json().messageText;
    if (typeof text !== 'string' || text.trim() === '') throw new HttpError(400, 'Der Nachrichtentext fehlt.');
    Object.assign(message, { messageText: text, isEdited: true });
    if (messages.at(-1) === message) followNewest(ctx, conversationId);
    return json(200, { success: true });
  }],
  ['DELETE', '/api/mobile/messenger/messages/:messageId', (ctx) => {
    ctx.requireSession();
    const { conversationId, messages, message } = findMessage(ctx);
    data(ctx).messages[conversationId] = messages.filter((m) => m !== message);
    if (messages.at(-1) === message) followNewest(ctx, conversationId);
    return json(200, { success: true });
  }],
  ['DELETE', '/api/mobile/messenger/messages/:messageId/everyone', (ctx) => {
    ctx.requireSession();
    const { conversationId, messages, message } = findMessage(ctx);
    // What was deleted for everyone keeps its place only: no content, nothing left to edit or delete.
    Object.assign(message, { isDeleted: true, messageText: '', freeMedia: [], payMedia: [], canEdit: false, canDeleteForEveryone: false });
    if (messages.at(-1) === message) followNewest(ctx, conversationId);
    return json(200, { success: true });
  }],
  // Control: the counterpart writes into the conversation. Stored, listed in the signed-in
  // user's personal notifications and announced to their realtime connection (when one runs),
  // as the real service does.
  ['POST', '/__local/conversations/:conversationId/incoming', async (ctx) => {
    const conversation = findConversation(ctx);
    const { messageText } = ctx.json();
    if (typeof messageText !== 'string' || messageText === '') throw new HttpError(400, 'messageText fehlt.');
    const message = {
      messageId: `msg-in-${randomToken(9).replace(/[^A-Za-z0-9_-]/g, 'x')}`,
      isOutgoing: false,
      messageText,
      sendTimestampUtc: new Date().toISOString(),
      senderPseudo: conversation.counterpartHandle ?? '',
      isRead: false,
      receiverReactions: [],
    };
    (data(ctx).messages[conversation.conversationId] ??= []).push(message);
    Object.assign(conversation, { lastConversationInfo: messageText, lastSendUtc: message.sendTimestampUtc });
    conversation.unreadFromQuessam += 1;
    addMessageNotification(ctx, {
      recipientUserId: ctx.store.session().userId, senderName: conversation.counterpartDisplayName,
      conversationId: conversation.conversationId, message,
    });
    // The message is stored whatever the push meets; the answer says how many sessions took it.
    let sessions = 0;
    if (ctx.realtime) {
      sessions = await pushTo(ctx.realtime, personalUsername(ctx.store.session().userId), JSON.stringify({
        contract: 'tavelo-personal-realtime/v1',
        eventId: `event-${message.messageId}`,
        type: 'personal.message.created',
        conversationId: conversation.conversationId,
        messageId: message.messageId,
        occurredAtUtc: message.sendTimestampUtc,
      }));
    }
    return json(200, { messageId: message.messageId, sessions });
  }],
  ['PUT', '/api/mobile/messenger/messages/:messageId/reactions', (ctx) => setReaction(ctx, true)],
  ['DELETE', '/api/mobile/messenger/messages/:messageId/reactions', (ctx) => setReaction(ctx, false)],
];
