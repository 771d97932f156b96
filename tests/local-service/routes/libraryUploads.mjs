// Uploads into the personal media library and the ways an item leaves it: shared into a chat
// or materialised as a channel's asset for a post.
import { randomUUID } from 'node:crypto';

import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { assetsOf, channelOf } from './channels.mjs';
import { itemOf, library } from './library.mjs';
import { deliver, findConversation, ownView } from './personalViews.mjs';
import { copyObject, objectUrl, planUpload, plannedFile, uploadState } from './storage.mjs';

const LIBRARY_TYPES = /^(image\/(jpeg|png|webp|gif)|video\/(mp4|quicktime))$/;

function pendingOf(ctx) {
  ctx.store.data.libraryUploads ??= {};
  return ctx.store.data.libraryUploads;
}

// The item once its object arrived as planned; it joins the library then.
function confirmed(ctx, pending) {
  if (pending.status !== 'awaiting-upload') return pending.answer;
  const state = uploadState(ctx.store, pending.objectKey);
  if (state === 'awaiting-upload') return { itemId: pending.itemId, status: 'awaiting-upload' };
  if (state === 'mismatch') {
    pending.status = 'rejected';
    pending.answer = { itemId: pending.itemId, status: 'rejected' };
    return pending.answer;
  }
  const url = objectUrl(pending.objectKey);
  const item = {
    itemId: pending.itemId, name: pending.name, fileName: pending.fileName,
    mediaType: pending.contentType.startsWith('video/') ? 'video' : 'image', contentType: pending.contentType,
    status: 'approved', sizeBytes: pending.sizeBytes, sourceType: 'tavelo-upload', createdAtUtc: new Date().toISOString(),
    thumbnailUrl: url, mediaUrl: url, objectKey: pending.objectKey,
    ...(pending.folderId ? { folderId: pending.folderId } : {}),
  };
  library(ctx).items.unshift(item);
  pending.status = 'approved';
  pending.answer = item;
  return item;
}

function shareableItem(ctx) {
  const item = itemOf(library(ctx), ctx.params.itemId);
  if (item.status !== 'approved') throw new HttpError(409, 'Das Medium wird noch geprüft.');
  return item;
}

export default [
  ['POST', '/api/mobile/library/items/upload-plan', (ctx) => {
    const lib = library(ctx);
    const body = ctx.json();
    const file = plannedFile(body, (type) => LIBRARY_TYPES.test(type));
    const folderId = typeof body.folderId === 'string' ? body.folderId : '';
    if (folderId !== '') {
      const folder = lib.folders.find((entry) => entry.folderId === folderId);
      if (!folder) throw new HttpError(404, 'Der Ordner wurde nicht gefunden.');
      if (folder.connectorManaged) throw new HttpError(409, 'In synchronisierte Ordner kann nicht hochgeladen werden.');
    }
    const name = typeof body.name === 'string' && body.name.trim() !== '' ? body.name.trim() : file.fileName;
    const itemId = `item-${randomToken(8)}`;
    const objectKey = `objects/library-items/${ctx.store.data.account.userId}/${itemId}`;
    pendingOf(ctx)[itemId] = { itemId, objectKey, name, folderId, status: 'awaiting-upload', ...file };
    return json(200, { ...planUpload(ctx.store, objectKey, file), item: { itemId, status: 'awaiting-upload' } });
  }],
  ['POST', '/api/mobile/library/items/:itemId/confirm', (ctx) => {
    library(ctx);
    const pending = pendingOf(ctx)[ctx.params.itemId];
    if (!pending) throw new HttpError(404, 'Der Upload wurde nicht gefunden.');
    const { objectKey, ...answer } = confirmed(ctx, pending);
    return json(200, answer);
  }],
  ['POST', '/api/mobile/library/items/:itemId/chat', (ctx) => {
    const item = shareableItem(ctx);
    const body = ctx.json();
    const { userId, view } = ownView(ctx);
    const conversation = findConversation(view, body.conversationId);
    if (item.producerId && item.producerId !== conversation.producerId) {
      throw new HttpError(403, 'Dieses Medium gehört zu einem anderen Nachrichtenprofil.');
    }
    const messageText = typeof body.messageText === 'string' ? body.messageText.trim().slice(0, 8000) : '';
    const { message } = deliver(ctx, userId, conversation.conversationId, {
      messageId: `message-${randomUUID()}`, messageText,
      freeMedia: [{
        mediaId: item.itemId, type: item.mediaType, title: item.name, thumbnailUrl: item.thumbnailUrl,
        blurredThumbnailUrl: '', mediaUrl: item.mediaUrl, durationSeconds: item.durationSeconds ?? 0, exists: true,
      }],
    }, messageText || item.name);
    return json(200, { success: true, messageId: message.messageId });
  }],
  ['POST', '/api/mobile/library/items/:itemId/channels/:channelId', (ctx) => {
    const item = shareableItem(ctx);
    if ((item.sourceType ?? 'tavelo-upload') !== 'tavelo-upload') {
      throw new HttpError(403, 'Synchronisierte Medien können nicht in Channels gepostet werden.');
    }
    const channel = channelOf(ctx);
    if (!channel.isOwner) throw new HttpError(403, 'Nur eigene Channels nehmen Medien an.');
    const assetId = `asset-${randomToken(8)}`;
    let mediaUrl = item.mediaUrl;
    if (item.objectKey) {
      const objectKey = `objects/channel-assets/${ctx.store.data.account.userId}/${assetId}`;
      copyObject(ctx.store, item.objectKey, objectKey);
      mediaUrl = objectUrl(objectKey);
    }
    const asset = {
      assetId, channelId: channel.channelId, status: 'approved', fileName: item.fileName, contentType: item.contentType,
      sizeBytes: item.sizeBytes, mediaUrl, moderationMessage: '',
    };
    assetsOf(ctx)[assetId] = asset;
    return json(200, asset);
  }],
];
