// Buying a locked media item of a personal message: the item is unlocked for the buyer.
import { HttpError, json } from '../router.mjs';
import { findMessage } from './conversations.mjs';

export default [
  ['POST', '/api/mobile/messenger/messages/:messageId/buy-media', (ctx) => {
    ctx.requireSession();
    const { message } = findMessage(ctx);
    const { attachmentId } = ctx.json();
    const media = (message.payMedia ?? []).find((entry) => entry.mediaId === attachmentId);
    if (!media) throw new HttpError(404, 'Medium ist nicht mehr verfügbar.');
    if (media.isLocked) {
      media.isLocked = false;
      media.mediaUrl = media.thumbnailUrl;
    }
    return json(200, { message: 'Das Medium wurde freigeschaltet.', redirectUrl: '' });
  }],
];
