// Control routes for tests and development, under /__local/: not part of any real service.
import { HttpError, json } from '../router.mjs';

// A 1×1 transparent PNG, for pictures on the content-delivery hosts.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
const picture = () => ({ status: 200, headers: { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' }, body: PIXEL });

export default [
  ['GET', '/__local/health', () => json(200, { ok: true })],
  ['GET', '/__local/state', (ctx) => json(200, ctx.store.data)],
  // Replaces the given keys of the data (account, delegations, devices, ...).
  ['POST', '/__local/state', (ctx) => {
    try {
      ctx.store.replace(ctx.json());
    } catch (error) {
      throw new HttpError(400, error.message);
    }
    return json(200, ctx.store.data);
  }],
  ['POST', '/__local/reset', (ctx) => {
    ctx.store.reset();
    ctx.calls?.reset();
    return json(200, ctx.store.data);
  }],
  // Ends every access token, so the next call has to refresh.
  ['POST', '/__local/expire-access-tokens', (ctx) => {
    ctx.store.expireAccessTokens();
    return json(200, { success: true });
  }],
  // Ends every session, refresh tokens included.
  ['POST', '/__local/revoke-sessions', (ctx) => {
    ctx.store.revokeAll();
    return json(200, { success: true });
  }],
  ['GET', '/__local/log', (ctx) => json(200, ctx.store.log)],
  ['DELETE', '/__local/log', (ctx) => {
    ctx.store.log.length = 0;
    return json(200, { success: true });
  }],
  ['GET', '/__local/pixel.png', picture],
  ['GET', '/__local/images/:name', picture],
];
