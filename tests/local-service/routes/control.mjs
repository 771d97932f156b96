// Control routes for tests and development, under /__local/: not part of any real service.
import { HttpError, json } from '../router.mjs';

// A 1×1 transparent PNG, for pictures on the content-delivery hosts.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);
export const samplePicture = () => ({ status: 200, headers: { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' }, body: PIXEL });

// A status a test makes a request fail with: absent, or an error status.
function checkFailureStatus(status) {
  if (status !== undefined && !(Number.isInteger(status) && status >= 400 && status <= 599)) {
    throw new HttpError(400, 'status muss ein Fehlerstatus sein.');
  }
}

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
  // Holds requests of {method, path} until released, or with {status} (400-599) answers them
  // with it until released; GET lists the holds and what reached them. Control routes cannot be
  // held; the sample pictures of the content host can, as a slow download.
  ['POST', '/__local/holds', (ctx) => {
    const { method, path, status } = ctx.json();
    const control = typeof path === 'string' && path.startsWith('/__local/') && !path.startsWith('/__local/library/');
    if (typeof method !== 'string' || typeof path !== 'string' || !path.startsWith('/') || control) {
      throw new HttpError(400, 'Erwartet werden method und path.');
    }
    checkFailureStatus(status);
    ctx.holds.set(method, path, status);
    return json(200, ctx.holds.list());
  }],
  ['GET', '/__local/holds', (ctx) => json(200, ctx.holds.list())],
  ['POST', '/__local/holds/release', (ctx) => {
    const { method, path, status } = ctx.json();
    checkFailureStatus(status);
    return json(200, { arrived: ctx.holds.release(String(method), String(path), status) });
  }],
  // Answers requests of {method, path} with `answer` in place of the service's own answer,
  // until cleared: "html" (a web page with status 200), "truncated" (the first half of the
  // JSON), "ill-formed-byte" (a byte that is no UTF-8 in the first text under `field`),
  // "long-text" (that text `length` characters long, 5,000,000 unless given), "deep" (an array
  // nested `depth` levels, 100,000 unless given). Only successful answers are replaced. GET lists
  // them and how many requests each answered.
  ['POST', '/__local/answers', (ctx) => {
    const { method, path, answer, ...options } = ctx.json();
    if (typeof method !== 'string' || typeof path !== 'string' || !path.startsWith('/') || path.startsWith('/__local/')) {
      throw new HttpError(400, 'Erwartet werden method und path.');
    }
    try {
      ctx.answers.set(method, path, answer, options);
    } catch (error) {
      throw new HttpError(400, error.message);
    }
    return json(200, ctx.answers.list());
  }],
  ['GET', '/__local/answers', (ctx) => json(200, ctx.answers.list())],
  // Ends the answers of {method, path}, or every one for an empty object.
  ['POST', '/__local/answers/clear', (ctx) => {
    const { method, path } = ctx.json();
    return json(200, { arrived: ctx.answers.clear(method, path) });
  }],
  ['POST', '/__local/reset', (ctx) => {
    ctx.store.reset();
    ctx.calls?.reset();
    ctx.holds?.releaseAll();
    ctx.realtime?.setRoundTrip(0);
    ctx.answers?.clear();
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
  ['GET', '/__local/pixel.png', samplePicture],
];
