// Buying a locked media item of a personal message: the item is unlocked for the buyer, in
// their own copy of the message.
import { HttpError, json } from '../router.mjs';
import { findMessage, ownView } from './personalViews.mjs';

export default [
  ['POST', '/api/mobile/messenger/messages/:messageId/buy-media', (ctx) => {
    const { message } = findMessage(ownView(ctx).view, ctx.params.messageId);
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
