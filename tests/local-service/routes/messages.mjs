// Sending in personal conversations, voice memos, mutes, the blacklist and reports. A send is
// stored once per client message id, so a retried message is not listed twice.
import { HttpError, json } from '../router.mjs';
import { filePart } from '../multipart.mjs';
import { randomToken } from '../store.mjs';
import { deliver, findConversation, ownView } from './personalViews.mjs';

function memos(ctx) {
  ctx.store.data.memos ??= {};
  return ctx.store.data.memos;
}

// The recorded audio of each memo, beside the data so the state route stays small.
const memoAudioByData = new WeakMap(); // store data -> Map(memoId -> { bytes, contentType })
function memoAudio(ctx) {
  let map = memoAudioByData.get(ctx.store.data);
  if (!map) memoAudioByData.set(ctx.store.data, (map = new Map()));
  return map;
}

// Where a memo's audio is heard, on the media host the page may play from.
const memoUrl = (memoId) => `https://media.fenro-cdn.net/__local/memos/${encodeURIComponent(memoId)}`;

function listed(ctx, key) {
  ctx.store.data[key] ??= [];
  return ctx.store.data[key];
}

const texts = (value) => (Array.isArray(value) ? value.filter((v) => typeof v === 'string') : []);

// Mutes and blocks are the user's own, as are the conversations they flag.
function setMember(ctx, key, add) {
  const { view } = ownView(ctx);
  const ids = (view[key] ?? []).filter((id) => id !== ctx.params.producerId);
  if (add) ids.push(ctx.params.producerId);
  view[key] = ids;
  const flag = key === 'mutes' ? 'isMuted' : 'isBlocked';
  for (const c of view.conversations) if (c.producerId === ctx.params.producerId) c[flag] = add;
  return json(200, { success: true });
}

export default [
  ['POST', '/api/mobile/messenger/conversations/:conversationId/messages', (ctx) => {
    const { userId, view } = ownView(ctx);
    const conversation = findConversation(view, ctx.params.conversationId);
    const body = ctx.json();
    const messageText = typeof body.messageText === 'string' ? body.messageText : '';
    const clientMessageId = typeof body.clientMessageId === 'string' ? body.clientMessageId : '';
    const messages = view.messages[conversation.conversationId] ?? [];
    const again = clientMessageId && messages.find((m) => m.clientMessageId === clientMessageId);
    if (again) return json(200, { success: true, messageId: again.messageId });

    const media = [
      ...texts(body.imageIds).map((id) => ({ mediaId: id, type: 'image', title: '', mediaUrl: `https://cdn.tavelo.app/__local/images/${id}.png`, thumbnailUrl: `https://cdn.tavelo.app/__local/images/${id}.png`, exists: true })),
      ...texts(body.memoIds).map((id) => ({ mediaId: id, type: 'memo', title: 'Sprachmemo', mediaUrl: memoAudio(ctx).has(id) ? memoUrl(id) : '', durationSeconds: memos(ctx)[id]?.durationSeconds ?? 0, exists: true })),
      ...texts(body.libraryItemIds).map((id) => ({ mediaId: id, type: 'video', title: 'Video', mediaUrl: '', exists: true })),
    ];
    if (messageText.trim() === '' && media.length === 0) throw new HttpError(400, 'Die Nachricht ist leer.');
    const replied = body.replyToMessageId ? messages.find((m) => m.messageId === body.replyToMessageId) : undefined;
    // Stored for both parties; the other one, when they are a local user, hears of it in their
    // notifications and on their realtime connection.
    const { message } = deliver(ctx, userId, conversation.conversationId, {
      clientMessageId,
      messageText,
      freeMedia: media,
      ...(replied ? { replyToMessage: { messageId: replied.messageId, senderPseudo: replied.senderPseudo, messageText: replied.messageText, sendTimestampUtc: replied.sendTimestampUtc } } : {}),
    });
    return json(200, { success: true, messageId: message.messageId });
  }],
  ['POST', '/api/mobile/messenger/memos', (ctx) => {
    ctx.requireSession();
    const { conversationId, durationSeconds } = ctx.json();
    if (typeof conversationId !== 'string' || !conversationId) throw new HttpError(400, 'Die Unterhaltung fehlt.');
    const memoId = `memo-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`;
    memos(ctx)[memoId] = { conversationId, durationSeconds: Number(durationSeconds) || 1, contentBytes: 0 };
    return json(200, { success: true, memoId, durationSeconds: memos(ctx)[memoId].durationSeconds });
  }],
  ['PUT', '/api/mobile/messenger/memos/:memoId/content', (ctx) => {
    ctx.requireSession();
    const memo = memos(ctx)[ctx.params.memoId];
    if (!memo) throw new HttpError(404, 'Sprachmemo nicht gefunden.');
    if (!String(ctx.headers['content-type'] ?? '').startsWith('multipart/form-data')) {
      throw new HttpError(415, 'Erwartet wird ein Multipart-Upload.');
    }
    const audio = /Content-Type: (audio\/[^\r\n]+)/.exec(ctx.body.toString('latin1'));
    Object.assign(memo, { contentBytes: ctx.body.length, contentType: audio?.[1] ?? '' });
    const bytes = filePart(ctx.body, ctx.headers['content-type'])?.bytes;
    if (bytes?.length && memo.contentType) memoAudio(ctx).set(ctx.params.memoId, { bytes, contentType: memo.contentType });
    return json(200, {
      success: true,
      memoId: ctx.params.memoId,
      media: { mediaId: ctx.params.memoId, type: 'memo', title: 'Sprachmemo', mediaUrl: memoAudio(ctx).has(ctx.params.memoId) ? memoUrl(ctx.params.memoId) : '', durationSeconds: memo.durationSeconds, exists: true },
    });
  }],
  ['GET', '/__local/memos/:memoId', (ctx) => {
    const audio = memoAudio(ctx).get(ctx.params.memoId);
    if (!audio) return json(404, { detail: 'Sprachmemo nicht gefunden.' });
    return { status: 200, headers: { 'Content-Type': audio.contentType, 'Cache-Control': 'no-store' }, body: audio.bytes };
  }],
  ['DELETE', '/api/mobile/messenger/memos/:memoId', (ctx) => {
    ctx.requireSession();
    delete memos(ctx)[ctx.params.memoId];
    memoAudio(ctx).delete(ctx.params.memoId);
    return json(200, { success: true });
  }],
  ['POST', '/api/mobile/messenger/mutes/:producerId', (ctx) => setMember(ctx, 'mutes', true)],
  ['DELETE', '/api/mobile/messenger/mutes/:producerId', (ctx) => setMember(ctx, 'mutes', false)],
  ['POST', '/api/mobile/messenger/blacklist/:producerId', (ctx) => setMember(ctx, 'blacklist', true)],
  ['DELETE', '/api/mobile/messenger/blacklist/:producerId', (ctx) => setMember(ctx, 'blacklist', false)],
  ['POST', '/api/mobile/messenger/reports', (ctx) => {
    ctx.requireSession();
    const { conversationId, category, details } = ctx.json();
    listed(ctx, 'reports').push({ conversationId, category, details, at: new Date().toISOString() });
    return json(200, { success: true });
  }],
];
