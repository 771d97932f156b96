// The personal broadcast channels: one owned sample channel with a post, kept per store so
// that a reset brings the sample back.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

function sampleChannels(ownerUserId) {
  return [
    {
      channelId: 'channel-local-1',
      name: 'Neuigkeiten aus dem Studio',
      description: 'Ankündigungen und Einblicke für Freunde des Studios.',
      coverImageUrl: '',
      coverAssetId: '',
      viewerCount: 12,
      isOwner: true,
      ownerUserId,
      publishing: null,
      accessUserIds: [],
      posts: [
        {
          postId: 'post-local-1',
          channelId: 'channel-local-1',
          text: 'Willkommen im Channel!',
          createdAtUtc: '2026-01-05T09:30:00Z',
          status: 'published',
          assets: [],
          deliveries: [],
        },
      ],
    },
  ];
}

const CONTACTS = [
  { userId: 'local-user-2', displayName: 'Jonas Berg', handle: 'jonas.berg', avatarUrl: '' },
  { userId: 'local-user-3', displayName: 'Ana Ruiz', handle: 'ana.ruiz', avatarUrl: '' },
];

export function channelsOf(ctx) {
  ctx.requireSession();
  ctx.store.data.channels ??= sampleChannels(ctx.store.data.account.userId);
  return ctx.store.data.channels;
}

export function channelOf(ctx, channelId = ctx.params.channelId) {
  const channel = channelsOf(ctx).find((entry) => entry.channelId === channelId);
  if (!channel) throw new HttpError(404, 'Channel nicht gefunden.');
  return channel;
}

// Uploaded or materialised media of a channel, by asset id: what posts and covers refer to.
export function assetsOf(ctx) {
  ctx.store.data.channelAssets ??= {};
  return ctx.store.data.channelAssets;
}

function approvedAsset(ctx, channel, assetId) {
  const asset = assetsOf(ctx)[assetId];
  if (!asset || asset.channelId !== channel.channelId || asset.status !== 'approved') {
    throw new HttpError(422, `Das Medium ${assetId} ist für diesen Channel nicht freigegeben.`);
  }
  return asset;
}

// What a post shows of an asset.
const postAsset = ({ assetId, fileName, contentType, mediaUrl }) => ({ assetId, fileName, contentType, mediaUrl });

// The channel as the service lists it: posts and access stay inside.
function summary({ posts, accessUserIds, ...channel }) {
  return channel;
}

function textField(value, limit) {
  return typeof value === 'string' ? value.trim().slice(0, limit) : '';
}

export default [
  ['GET', '/api/mobile/channels', (ctx) =>
    json(200, { ownedChannels: channelsOf(ctx).map(summary), sharedChannels: [] })],
  ['POST', '/api/mobile/channels', (ctx) => {
    const channels = channelsOf(ctx);
    const body = ctx.json();
    const name = textField(body.name, 80);
    if (!name) throw new HttpError(400, 'Der Channel braucht einen Namen.');
    const channel = {
      channelId: `channel-${randomToken(8)}`,
      name,
      description: textField(body.description, 500),
      coverImageUrl: '',
      coverAssetId: '',
      viewerCount: 0,
      isOwner: true,
      ownerUserId: ctx.store.data.account.userId,
      publishing: null,
      accessUserIds: [],
      posts: [],
    };
    channels.unshift(channel);
    return json(200, summary(channel));
  }],
  ['PATCH', '/api/mobile/channels/:channelId', (ctx) => {
    const channel = channelOf(ctx);
    const body = ctx.json();
    const name = textField(body.name, 80);
    if (!name) throw new HttpError(400, 'Der Channel braucht einen Namen.');
    if (typeof body.coverAssetId === 'string' && body.coverAssetId !== '') {
      const cover = approvedAsset(ctx, channel, body.coverAssetId);
      if (!cover.contentType.startsWith('image/')) throw new HttpError(422, 'Titelbilder müssen Bilder sein.');
      channel.coverAssetId = cover.assetId;
      channel.coverImageUrl = cover.mediaUrl;
    }
    channel.name = name;
    channel.description = textField(body.description, 500);
    return json(200, summary(channel));
  }],
  ['DELETE', '/api/mobile/channels/:channelId', (ctx) => {
    const channel = channelOf(ctx);
    ctx.store.data.channels = channelsOf(ctx).filter((entry) => entry !== channel);
    return json(200, { success: true });
  }],
  ['GET', '/api/mobile/channels/:channelId/contacts', (ctx) => {
    const channel = channelOf(ctx);
    return json(200, {
      contacts: CONTACTS.map((contact) => ({ ...contact, hasAccess: channel.accessUserIds.includes(contact.userId) })),
    });
  }],
  ['PUT', '/api/mobile/channels/:channelId/access', (ctx) => {
    const channel = channelOf(ctx);
    const ids = ctx.json().contactUserIds;
    if (!Array.isArray(ids)) throw new HttpError(400, 'Erwartet wird eine Liste von Kontakten.');
    channel.accessUserIds = ids.filter((id) => CONTACTS.some((contact) => contact.userId === id));
    channel.viewerCount = channel.accessUserIds.length;
    return json(200, { success: true });
  }],
  ['PUT', '/api/mobile/channels/:channelId/publishing', (ctx) => {
    const channel = channelOf(ctx);
    const body = ctx.json();
    const profile = ctx.store.data.delegations.find((entry) => entry.producerId === body.producerId);
    if (!profile) throw new HttpError(403, 'Dieses Nachrichtenprofil darf nicht veröffentlichen.');
    channel.publishing = {
      producerId: profile.producerId,
      senderAccountName: profile.producerPseudo,
      kladTimelineEnabled: body.kladTimelineEnabled === true,
      telegramVipEnabled: body.telegramVipEnabled === true,
    };
    return json(200, { success: true });
  }],
  ['DELETE', '/api/mobile/channels/:channelId/publishing', (ctx) => {
    channelOf(ctx).publishing = null;
    return json(200, { success: true });
  }],
  ['GET', '/api/mobile/channels/:ownerUserId/:channelId/posts', (ctx) => {
    const channel = channelOf(ctx);
    if (channel.ownerUserId !== ctx.params.ownerUserId) throw new HttpError(404, 'Channel nicht gefunden.');
    return json(200, { posts: channel.posts });
  }],
  ['POST', '/api/mobile/channels/:channelId/posts', (ctx) => {
    const channel = channelOf(ctx);
    const body = ctx.json();
    const assetIds = Array.isArray(body.assetIds) ? body.assetIds : [];
    const assets = assetIds.map((assetId) => postAsset(approvedAsset(ctx, channel, String(assetId))));
    const text = textField(body.text, 4000);
    if (text === '' && assets.length === 0) throw new HttpError(422, 'Der Beitrag ist leer.');
    const post = {
      postId: `post-${randomToken(8)}`,
      channelId: channel.channelId,
      text,
      createdAtUtc: new Date().toISOString(),
      status: 'published',
      assets,
      deliveries: [
        ...(channel.publishing?.kladTimelineEnabled ? [{ target: 'klad-timeline', status: 'queued' }] : []),
        ...(channel.publishing?.telegramVipEnabled ? [{ target: 'telegram-vip', status: 'queued' }] : []),
      ],
    };
    channel.posts.unshift(post);
    return json(200, post);
  }],
];
