// The messenger's picture uploads, used for profile pictures.
import { json } from '../router.mjs';
import { randomToken } from '../store.mjs';

export default [
  ['POST', '/api/mobile/messenger/uploads/images', (ctx) => {
    ctx.requireSession();
    if (!String(ctx.headers['content-type'] ?? '').startsWith('multipart/form-data')) {
      return json(415, { detail: 'Erwartet wird ein Multipart-Upload.' });
    }
    const mediaId = randomToken(12);
    return json(200, {
      success: true,
      media: { mediaId, kind: 'image', url: `https://cdn.tavelo.app/__local/images/${mediaId}.png` },
    });
  }],
  ['DELETE', '/api/mobile/messenger/uploads/images/:imageId', (ctx) => {
    ctx.requireSession();
    return json(200, { success: true });
  }],
];
