// The messenger's picture uploads, used for profile pictures and sent pictures. An uploaded
// picture is served as it came, on the content-delivery host; other names get the sample pixel.
import { json } from '../router.mjs';
import { filePart } from '../multipart.mjs';
import { randomToken } from '../store.mjs';
import { samplePicture } from './control.mjs';

const imagesByData = new WeakMap(); // store data -> Map(mediaId -> { bytes, contentType })
function images(ctx) {
  let map = imagesByData.get(ctx.store.data);
  if (!map) imagesByData.set(ctx.store.data, (map = new Map()));
  return map;
}

export default [
  ['POST', '/api/mobile/messenger/uploads/images', (ctx) => {
    ctx.requireSession();
    if (!String(ctx.headers['content-type'] ?? '').startsWith('multipart/form-data')) {
      return json(415, { detail: 'Erwartet wird ein Multipart-Upload.' });
    }
    const part = filePart(ctx.body, ctx.headers['content-type']);
    if (!part?.bytes.length || !part.contentType.startsWith('image/')) return json(422, { detail: 'Erwartet wird ein Bild.' });
    const mediaId = randomToken(12);
    images(ctx).set(mediaId, { bytes: Buffer.from(part.bytes), contentType: part.contentType });
    return json(200, {
      success: true,
      media: { mediaId, kind: 'image', url: `https://cdn.tavelo.app/__local/images/${mediaId}.png` },
    });
  }],
  ['DELETE', '/api/mobile/messenger/uploads/images/:imageId', (ctx) => {
    ctx.requireSession();
    images(ctx).delete(ctx.params.imageId);
    return json(200, { success: true });
  }],
  ['GET', '/__local/images/:name', (ctx) => {
    const image = images(ctx).get(ctx.params.name.replace(/\.png$/, ''));
    if (!image) return samplePicture();
    return { status: 200, headers: { 'Content-Type': image.contentType, 'Cache-Control': 'no-store' }, body: image.bytes };
  }],
];
