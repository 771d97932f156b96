// The pictures the sample library and messages name on the content-delivery host: a small
// picture per name, drawn so that the thumbnails differ.
import { createHash } from 'node:crypto';

import { HttpError } from '../router.mjs';

function samplePicture(name) {
  const hue = createHash('sha256').update(name).digest()[0] * 360 / 256;
  const label = name.replace(/\.[a-z]+$/, '').replace(/[^a-z0-9-]/gi, '');
  return `<svg xmlns="http://www.w3.org/2000/svg" width="480" height="360" viewBox="0 0 480 360">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">
<stop offset="0" stop-color="hsl(${hue},55%,62%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360},60%,38%)"/>
</linearGradient></defs>
<rect width="480" height="360" fill="url(#g)"/>
<text x="24" y="336" font-family="sans-serif" font-size="28" fill="#fff">${label}</text>
</svg>`;
}

export default [
  ['GET', '/__local/library/:name', (ctx) => {
    if (!/^[a-z0-9-]+\.(jpg|png)$/i.test(ctx.params.name)) throw new HttpError(404, 'Kein Beispielbild unter diesem Namen.');
    return { status: 200, headers: { 'Content-Type': 'image/svg+xml', 'Cache-Control': 'no-store' }, body: samplePicture(ctx.params.name) };
  }],
];
