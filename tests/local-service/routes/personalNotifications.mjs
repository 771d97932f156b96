// The mobile API's personal notifications of the signed-in user, incoming calls among them.
import { HttpError, json } from '../router.mjs';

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
