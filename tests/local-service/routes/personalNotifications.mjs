// The mobile API's personal notifications of the signed-in user, incoming calls and messages
// among them.
import { randomUUID } from 'node:crypto';

import { HttpError, json } from '../router.mjs';

// What the service adds for the recipient of a new message: a window hidden in the tray hears
// of it only here, since it keeps no realtime connection and no conversation poll.
export function addMessageNotification(ctx, { recipientUserId, senderName, conversationId, message }) {
  const at = message.sendTimestampUtc;
  ctx.store.data.personalNotifications.unshift({
    notificationId: `notification-${randomUUID()}`,
    recipientUserId,
    type: 'message',
    title: senderName || 'Tavelo',
    body: message.messageText || 'Medium',
    isRead: false,
    offerId: '',
    callState: '',
    callExpiresAtUtc: '',
    deepLink: `tavelo://conversations/${encodeURIComponent(conversationId)}/messages/${encodeURIComponent(message.messageId)}`,
    conversationId,
    messageId: message.messageId,
    producerPseudo: message.senderPseudo ?? '',
    eventTimestampUtc: at,
    insertTimestampUtc: at,
  });
}

const view = ({ recipientUserId, ...notification }) => notification;

export default [
  ['GET', '/api/mobile/notifications', (ctx) => {
    const { userId } = ctx.requireSession();
    return json(200, ctx.store.data.personalNotifications.filter((entry) => entry.recipientUserId === userId).map(view));
  }],
  ['POST', '/api/mobile/notifications/:notificationId/read', (ctx) => {
    const { userId } = ctx.requireSession();
    const notification = ctx.store.data.personalNotifications.find(
      (entry) => entry.notificationId === ctx.params.notificationId && entry.recipientUserId === userId);
    if (!notification) throw new HttpError(404, 'Diese Benachrichtigung gibt es nicht.');
    notification.isRead = true;
    return json(200, { success: true });
  }],
];
