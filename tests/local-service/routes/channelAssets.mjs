// Media uploads of the personal channels: the upload plan names an object in the media bucket,
// the confirm answers the review of what arrived there.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';
import { assetsOf, channelOf } from './channels.mjs';
import { objectUrl, planUpload, plannedFile, uploadState } from './storage.mjs';

const CHANNEL_TYPES = new Set(['image/jpeg', 'image/png', 'video/mp4', 'video/quicktime']);
const MISMATCH = 'Die hochgeladene Datei stimmt nicht mit dem Upload-Plan überein.';

// The confirm answer of an asset: its review state and, once approved, where it is served.
export function assetAnswer(ctx, asset) {
  if (asset.status === 'awaiting-upload') {
    const state = uploadState(ctx.store, asset.objectKey);
    if (state === 'uploaded') {
      asset.status = 'approved';
      asset.mediaUrl = objectUrl(asset.objectKey);
    } else if (state === 'mismatch') {
      asset.status = 'rejected';
      asset.moderationMessage = MISMATCH;
    }
  }
  const { objectKey, clientAssetId, ...answer } = asset;
  return answer;
}

function ownedChannel(ctx) {
  const channel = channelOf(ctx);
  if (!channel.isOwner) throw new HttpError(403, 'Nur eigene Channels nehmen Medien an.');
  return channel;
}

export default [
  ['POST', '/api/mobile/channels/:channelId/assets/upload-plan', (ctx) => {
    const channel = ownedChannel(ctx);
    const body = ctx.json();
    const file = plannedFile(body, (type) => CHANNEL_TYPES.has(type));
    const clientAssetId = typeof body.clientAssetId === 'string' ? body.clientAssetId : '';
    if (clientAssetId === '') throw new HttpError(422, 'Die clientAssetId fehlt.');
    const assets = assetsOf(ctx);
    const assetId = `asset-${randomToken(8)}`;
    const objectKey = `objects/channel-assets/${ctx.store.data.account.userId}/${assetId}`;
    assets[assetId] = {
      assetId, clientAssetId, channelId: channel.channelId, objectKey, status: 'awaiting-upload',
      fileName: file.fileName, contentType: file.contentType, sizeBytes: file.sizeBytes, mediaUrl: '', moderationMessage: '',
    };
    const plan = planUpload(ctx.store, objectKey, file);
    return json(200, { ...plan, asset: { assetId, status: 'awaiting-upload' } });
  }],
  ['POST', '/api/mobile/channels/:channelId/assets/:assetId/confirm', (ctx) => {
    const channel = ownedChannel(ctx);
    const asset = assetsOf(ctx)[ctx.params.assetId];
    if (!asset || asset.channelId !== channel.channelId) throw new HttpError(404, 'Das Medium wurde nicht gefunden.');
    return json(200, assetAnswer(ctx, asset));
  }],
];
