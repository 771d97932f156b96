// Each local user's own view of the personal messenger: their conversations (each naming the
// other party as its counterpart) and their copy of every message in them (outgoing for the
// sender, incoming for the other). The sample account's view is the scriptable `conversations`,
// `messages`, `mutes` and `blacklist`; every further local user's is under `userViews` by user
// id. Two local users see one conversation under the same id, and a message under the same id
// in both; what changes a message for both (a new message, an edit, a deletion for everyone, a
// reaction) reaches the other's copy and their realtime connection, as the real service does.
import { randomUUID } from 'node:crypto';

import { HttpError } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { personalUsername } from '../realtime/realtime.mjs';
import { addMessageNotification } from './personalNotifications.mjs';
import { pushTo } from './realtime.mjs';

function minutesAgo(minutes) {
  return new Date(Date.now() - minutes * 60_000).toISOString();
}

// The sample account's conversation with Jonas Berg, so the development program shows a filled
// chat view.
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

// A message as its sender (outgoing) or the other party (incoming) keeps it: a copy of its own,
// so that what one party does to theirs (buying a locked medium) stays theirs. The sender's
// paid media are open to them.
function copyFor(message, outgoing, isRead) {
  const own = outgoing && !message.isDeleted;
  const copy = { ...structuredClone(message), isOutgoing: outgoing, isRead, canEdit: own, canDeleteForEveryone: own };
  if (outgoing && copy.payMedia) {
    copy.payMedia = copy.payMedia.map((media) => ({ ...media, isLocked: false, mediaUrl: media.mediaUrl || media.thumbnailUrl }));
  }
  return copy;
}

// The other party's record of a conversation of `owner`'s: the same id and last message, with
// `owner` as the counterpart.
function mirroredConversation(conversation, owner) {
  return {
    conversationId: conversation.conversationId,
    counterpartDisplayName: owner.displayName,
    counterpartHandle: owner.pseudo,
    counterpartId: owner.userId,
    counterpartType: 'user',
    previewImageUrl: '',
    lastConversationInfo: conversation.lastConversationInfo ?? '',
    lastSendUtc: conversation.lastSendUtc ?? new Date().toISOString(),
    unreadFromQuessam: 0,
    unreadFromSystem: 0,
    isOnline: true,
    isMuted: false,
    isBlocked: false,
    isArchived: false,
    producerId: owner.producerId ?? '',
    supportsAudioCalls: true,
    supportsVideoCalls: true,
  };
}

// A further local user's first view: their side of the sample account's conversations with
// them as they stand now.
function firstViewOf(ctx, userId) {
  const account = ctx.store.user(ctx.store.data.account.userId);
  const accountView = viewOf(ctx, account.userId);
  const view = { conversations: [], messages: {}, mutes: [], blacklist: [] };
  for (const conversation of accountView.conversations.filter((c) => c.counterpartId === userId)) {
    const record = mirroredConversation(conversation, account);
    const messages = (accountView.messages[conversation.conversationId] ?? [])
      .map((message) => copyFor(message, !message.isOutgoing, message.isOutgoing ? message.isRead === true : true));
    record.unreadFromQuessam = messages.filter((message) => !message.isOutgoing && !message.isRead).length;
    view.conversations.push(record);
    view.messages[conversation.conversationId] = messages;
  }
  return view;
}

// The view of one local user ({conversations, messages, mutes, blacklist}); the store's reset
// drops them, and they come back on the next request.
export function viewOf(ctx, userId) {
  const data = ctx.store.data;
  if (!data.conversations) Object.assign(data, sampleData());
  data.messages ??= {};
  if (userId === data.account.userId) return data;
  data.userViews ??= {};
  data.userViews[userId] ??= firstViewOf(ctx, userId);
  return data.userViews[userId];
}

// The signed-in user's view, with their id.
export function ownView(ctx) {
  const { userId } = ctx.requireSession();
  return { userId, view: viewOf(ctx, userId) };
}

export function findConversation(view, conversationId) {
  const conversation = view.conversations.find((c) => c.conversationId === conversationId);
  if (!conversation) throw new HttpError(404, 'Unterhaltung nicht gefunden.');
  return conversation;
}

export function findMessage(view, messageId) {
  for (const [conversationId, messages] of Object.entries(view.messages)) {
    const message = messages.find((m) => m.messageId === messageId);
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

export function followNewest(view, conversationId) {
  const conversation = view.conversations.find((c) => c.conversationId === conversationId);
  if (conversation) conversation.lastConversationInfo = previewOf(view.messages[conversationId]?.at(-1));
}

// The other local user of one of `userId`'s conversations, or null when the counterpart is
// nobody who signs in here (or the user themselves).
function otherLocalUser(ctx, userId, conversation) {
  const other = ctx.store.user(conversation.counterpartId);
  return other && other.userId !== userId ? other : null;
}

// Tells a user's realtime connection of a change in one of their conversations; resolves to how
// many sessions took it (0 also without a realtime service).
function announce(ctx, userId, type, conversationId, messageId) {
  if (!ctx.realtime) return Promise.resolve(0);
  return pushTo(ctx.realtime, personalUsername(userId), JSON.stringify({
    contract: 'tavelo-personal-realtime/v1',
    eventId: `event-${randomUUID()}`,
    type,
    conversationId,
    ...(messageId ? { messageId } : {}),
    occurredAtUtc: new Date().toISOString(),
  }));
}

// `userId`'s conversation with `other` (a local user, or a contact nobody signs in as: then
// {userId, pseudo, displayName, producerId}), found or begun. A local user's existing
// conversation with `userId` lends its id, so both see one conversation.
export function conversationWith(ctx, userId, other) {
  const view = viewOf(ctx, userId);
  const known = view.conversations.find((c) => c.counterpartId === other.userId);
  if (known) return known;
  const theirs = ctx.store.user(other.userId) && viewOf(ctx, other.userId).conversations.find((c) => c.counterpartId === userId);
  const conversation = {
    ...mirroredConversation({ conversationId: theirs?.conversationId ?? `local-conversation-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}` }, other),
    isOnline: ctx.store.user(other.userId) !== null,
  };
  view.conversations.unshift(conversation);
  view.messages[conversation.conversationId] ??= [];
  return conversation;
}

// A new message of `senderPseudo`'s with `fields` as its content (messageText, freeMedia,
// replyToMessage, ...).
const newMessage = (senderPseudo, fields) => ({
  messageId: `msg-${randomToken(9)}`,
  messageText: '',
  sendTimestampUtc: new Date().toISOString(),
  senderPseudo,
  receiverReactions: [],
  ...fields,
});

// Adds one party's copy of a message to their conversation and brings its list entry up to date.
function append(view, conversation, copy, preview) {
  (view.messages[conversation.conversationId] ??= []).push(copy);
  Object.assign(conversation, { lastConversationInfo: preview, lastSendUtc: copy.sendTimestampUtc });
  if (!copy.isOutgoing) conversation.unreadFromQuessam = (conversation.unreadFromQuessam ?? 0) + 1;
}

// The recipient hears of a new message in their notifications and on their realtime connection;
// resolves to how many of their sessions took the event.
function tellRecipient(ctx, recipientUserId, senderName, conversationId, message) {
  addMessageNotification(ctx, { recipientUserId, senderName, conversationId, message });
  return announce(ctx, recipientUserId, 'personal.message.created', conversationId, message.messageId);
}

// Stores a message that `senderId` writes into their conversation `conversationId`: outgoing in
// the sender's view; incoming in the other local user's (their conversation comes back should
// they have deleted it), who hears of it. `fields` are the message's content; `preview` the
// list's line for it. Returns the sender's copy and how many of the recipient's sessions took
// the event.
export function deliver(ctx, senderId, conversationId, fields, preview = previewOf(fields)) {
  const sender = ctx.store.user(senderId);
  const view = viewOf(ctx, senderId);
  const conversation = findConversation(view, conversationId);
  const recipient = otherLocalUser(ctx, senderId, conversation);
  // Both views exist before anything is stored: a first view copies what is there already.
  const theirView = recipient && viewOf(ctx, recipient.userId);
  const message = newMessage(sender.pseudo, fields);
  const mine = copyFor(message, true, true);
  append(view, conversation, mine, preview);
  if (!recipient) return { message: mine, announced: Promise.resolve(0) };

  let theirs = theirView.conversations.find((c) => c.conversationId === conversationId);
  if (!theirs) {
    theirs = mirroredConversation(conversation, sender);
    theirView.conversations.unshift(theirs);
  }
  const { clientMessageId, ...shared } = message;
  append(theirView, theirs, copyFor(shared, false, false), preview);
  return { message: mine, announced: tellRecipient(ctx, recipient.userId, sender.displayName, conversationId, message) };
}

// The counterpart writes into one of the sample account's conversations, as the development
// control lets them: a local user counterpart writes as they would from their own window.
export function deliverFromCounterpart(ctx, conversationId, messageText) {
  const accountId = ctx.store.data.account.userId;
  const view = viewOf(ctx, accountId);
  const conversation = findConversation(view, conversationId);
  const fields = { messageId: `msg-in-${randomToken(9).replace(/[^A-Za-z0-9_-]/g, 'x')}`, messageText };
  const local = otherLocalUser(ctx, accountId, conversation);
  if (local) {
    // Their view holds the conversation again should they have deleted it.
    const theirView = viewOf(ctx, local.userId);
    if (!theirView.conversations.some((c) => c.conversationId === conversationId)) {
      theirView.conversations.unshift(mirroredConversation(conversation, ctx.store.user(accountId)));
    }
    return deliver(ctx, local.userId, conversationId, fields);
  }
  const message = copyFor(newMessage(conversation.counterpartHandle ?? '', fields), false, false);
  append(view, conversation, message, messageText);
  return { message, announced: tellRecipient(ctx, accountId, conversation.counterpartDisplayName, conversationId, message) };
}

// Applies `change` to `userId`'s copy of a message and to the other local user's, and tells the
// other of it with an event of `type`. Returns the user's copy.
export function changeForBoth(ctx, userId, messageId, type, change) {
  const view = viewOf(ctx, userId);
  const { conversationId, messages, message } = findMessage(view, messageId);
  const wasNewest = messages.at(-1) === message;
  change(message);
  if (wasNewest) followNewest(view, conversationId);
  const conversation = view.conversations.find((c) => c.conversationId === conversationId);
  const other = conversation && otherLocalUser(ctx, userId, conversation);
  const theirView = other && viewOf(ctx, other.userId);
  const theirs = theirView?.messages[conversationId] ?? [];
  const copy = theirs.find((m) => m.messageId === messageId);
  if (copy) {
    change(copy);
    if (theirs.at(-1) === copy) followNewest(theirView, conversationId);
    announce(ctx, other.userId, type, conversationId, messageId);
  }
  return message;
}
