// The object storage behind presigned upload plans: the channel-media bucket's host, reached
// through the same host mapping as the service hosts. A plan names one object and a random
// signature; the PUT must carry both, and the stored bytes are served back by GET so uploaded
// pictures show. Objects live beside the store's data, so a reset drops them.
import { createHash } from 'node:crypto';

import { HttpError, json } from '../router.mjs';
import { randomToken, sameSecret } from '../store.mjs';

export const MEDIA_BUCKET_HOST = 'tavelo-channel-media.s3.eu-central-1.amazonaws.com';
const MAX_OBJECT_BYTES = 25 * 1024 * 1024;
const SHA256_HEX = /^[0-9a-f]{64}$/;

const buckets = new WeakMap(); // store data -> Map(key -> object)

function objectsOf(store) {
  let objects = buckets.get(store.data);
  if (!objects) {
    objects = new Map();
    buckets.set(store.data, objects);
  }
  return objects;
}

// The checked file fields of an upload-plan body; `accepts` decides the content type.
export function plannedFile(body, accepts) {
  const fileName = typeof body.fileName === 'string' ? body.fileName.trim() : '';
  const contentType = typeof body.contentType === 'string' ? body.contentType.toLowerCase() : '';
  const { sizeBytes } = body;
  const sha256 = typeof body.sha256 === 'string' ? body.sha256.toLowerCase() : '';
  if (fileName === '') throw new HttpError(422, 'Der Dateiname fehlt.');
  if (!accepts(contentType)) throw new HttpError(415, `Der Dateityp ${contentType || '(keiner)'} ist nicht erlaubt.`);
  if (!Number.isSafeInteger(sizeBytes) || sizeBytes <= 0 || sizeBytes > MAX_OBJECT_BYTES) {
    throw new HttpError(422, 'Die Dateigröße ist ungültig.');
  }
  if (!SHA256_HEX.test(sha256)) throw new HttpError(422, 'Die Prüfsumme ist ungültig.');
  return { fileName, contentType, sizeBytes, sha256 };
}

// Reserves an object for a planned file; the answer's url, method and headers are the plan's.
export function planUpload(store, key, file) {
  const signature = randomToken(24);
  objectsOf(store).set(key, { ...file, signature, bytes: null, versionId: null });
  const query = new URLSearchParams({ 'X-Amz-Expires': '900', 'X-Amz-Signature': signature });
  return {
    url: `${objectUrl(key)}?${query}`,
    method: 'PUT',
    headers: { 'Content-Type': file.contentType },
  };
}

export const objectUrl = (key) => `https://${MEDIA_BUCKET_HOST}/${key}`;

// Where a planned object stands: "awaiting-upload", "uploaded", or "mismatch" when the bytes
// are not the planned file.
export function uploadState(store, key) {
  const object = objectsOf(store).get(key);
  if (!object?.bytes) return 'awaiting-upload';
  const digest = createHash('sha256').update(object.bytes).digest('hex');
  return object.bytes.length === object.sizeBytes && digest === object.sha256 ? 'uploaded' : 'mismatch';
}

// Copies a stored object under a new key (a library item posted to a channel).
export function copyObject(store, from, to) {
  const objects = objectsOf(store);
  const object = objects.get(from);
  if (object) objects.set(to, { ...object, signature: randomToken(24) });
}

function bucketObject(ctx) {
  if (ctx.host !== MEDIA_BUCKET_HOST) throw new HttpError(404, 'Kein Bucket unter diesem Host.');
  const key = `objects/${ctx.params.kind}/${ctx.params.owner}/${ctx.params.objectId}`;
  return { key, object: objectsOf(ctx.store).get(key) };
}

export default [
  ['PUT', '/objects/:kind/:owner/:objectId', (ctx) => {
    const { object } = bucketObject(ctx);
    if (!object || !sameSecret(ctx.query.get('X-Amz-Signature') ?? '', object.signature)) {
      throw new HttpError(403, 'SignatureDoesNotMatch');
    }
    if (ctx.headers['content-type'] !== object.contentType) throw new HttpError(403, 'Content-Type passt nicht zum Plan.');
    object.bytes = ctx.body;
    object.versionId = randomToken(12);
    return { status: 200, headers: { 'x-amz-version-id': object.versionId, 'Content-Length': '0' }, body: '' };
  }],
  ['GET', '/objects/:kind/:owner/:objectId', (ctx) => {
    const { object } = bucketObject(ctx);
    if (!object?.bytes) return json(404, { detail: 'NoSuchKey' });
    return { status: 200, headers: { 'Content-Type': object.contentType, 'Cache-Control': 'no-store' }, body: object.bytes };
  }],
];
