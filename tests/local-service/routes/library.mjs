// The personal media library: a small sample of uploads, a profile's synchronised items and
// folders, with the folder and item edits the library screen makes.
import { HttpError, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

function sampleLibrary() {
  return {
    items: [
      {
        itemId: 'item-local-1', name: 'Strand am Morgen', fileName: 'strand.jpg', mediaType: 'image',
        contentType: 'image/jpeg', status: 'approved', sizeBytes: 1_843_200, folderId: 'folder-local-1',
        sourceType: 'tavelo-upload', createdAtUtc: '2026-01-10T08:15:00Z',
        thumbnailUrl: 'https://cdn.tavelo.app/__local/library/strand.jpg',
        mediaUrl: 'https://cdn.tavelo.app/__local/library/strand.jpg',
      },
      {
        itemId: 'item-local-2', name: 'Atelier-Rundgang', fileName: 'rundgang.mp4', mediaType: 'video',
        contentType: 'video/mp4', status: 'approved', sizeBytes: 24_117_248, durationSeconds: 74,
        sourceType: 'producer-sync', producerId: 'producer-local-1', folderId: 'folder-local-sync',
        createdAtUtc: '2026-01-11T17:40:00Z',
        thumbnailUrl: 'https://cdn.tavelo.app/__local/library/rundgang.jpg',
        mediaUrl: 'https://cdn.tavelo.app/__local/library/rundgang.mp4',
      },
      {
        itemId: 'item-local-3', name: 'Neues Motiv', fileName: 'motiv.png', mediaType: 'image',
        contentType: 'image/png', status: 'in_review', sizeBytes: 512_000, sourceType: 'tavelo-upload',
        createdAtUtc: '2026-01-12T09:00:00Z',
        thumbnailUrl: 'https://cdn.tavelo.app/__local/library/motiv.png',
        mediaUrl: 'https://cdn.tavelo.app/__local/library/motiv.png',
      },
    ],
    folders: [
      { folderId: 'folder-local-1', parentFolderId: '', name: 'Urlaub', connectorManaged: false },
      { folderId: 'folder-local-2', parentFolderId: 'folder-local-1', name: 'Küste', connectorManaged: false },
      {
        folderId: 'folder-local-sync', parentFolderId: '', name: 'Studio Lindqvist', connectorManaged: true,
        producerId: 'producer-local-1',
      },
    ],
    connectors: [{ producerId: 'producer-local-1', producerPseudo: 'Studio Lindqvist', lastSyncedItemCount: 1 }],
  };
}

// Kept in the scriptable data, so a reset brings the sample back.
export function library(ctx) {
  ctx.requireSession();
  ctx.store.data.library ??= sampleLibrary();
  return ctx.store.data.library;
}

function folderOf(lib, folderId) {
  const folder = lib.folders.find((entry) => entry.folderId === folderId);
  if (!folder) throw new HttpError(404, 'Der Ordner wurde nicht gefunden.');
  return folder;
}

export function itemOf(lib, itemId) {
  const item = lib.items.find((entry) => entry.itemId === itemId);
  if (!item) throw new HttpError(404, 'Das Medium wurde nicht gefunden.');
  return item;
}

function nameOf(body) {
  const name = typeof body.name === 'string' ? body.name.trim() : '';
  if (name === '') throw new HttpError(422, 'Der Name fehlt.');
  return name;
}

export default [
  ['GET', '/api/mobile/library', (ctx) => json(200, library(ctx))],
  ['POST', '/api/mobile/library/folders', (ctx) => {
    const lib = library(ctx);
    const body = ctx.json();
    const folder = {
      folderId: `folder-${randomToken(8)}`,
      parentFolderId: typeof body.parentFolderId === 'string' ? body.parentFolderId : '',
      name: nameOf(body),
      connectorManaged: false,
    };
    lib.folders.push(folder);
    return json(200, folder);
  }],
  ['PATCH', '/api/mobile/library/folders/:folderId', (ctx) => {
    const lib = library(ctx);
    const folder = folderOf(lib, ctx.params.folderId);
    if (folder.connectorManaged) throw new HttpError(409, 'Synchronisierte Ordner können nicht geändert werden.');
    const body = ctx.json();
    folder.name = nameOf(body);
    folder.parentFolderId = typeof body.parentFolderId === 'string' ? body.parentFolderId : '';
    return json(200, folder);
  }],
  ['DELETE', '/api/mobile/library/folders/:folderId', (ctx) => {
    const lib = library(ctx);
    const folder = folderOf(lib, ctx.params.folderId);
    const used = lib.items.some((item) => item.folderId === folder.folderId) ||
      lib.folders.some((entry) => entry.parentFolderId === folder.folderId);
    if (used) throw new HttpError(409, 'Der Ordner ist nicht leer.');
    lib.folders = lib.folders.filter((entry) => entry !== folder);
    return json(200, { success: true });
  }],
  ['PATCH', '/api/mobile/library/items/:itemId', (ctx) => {
    const lib = library(ctx);
    const item = itemOf(lib, ctx.params.itemId);
    const body = ctx.json();
    item.name = nameOf(body);
    if (typeof body.folderId === 'string' && body.folderId !== '') item.folderId = body.folderId;
    return json(200, item);
  }],
  ['DELETE', '/api/mobile/library/items/:itemId', (ctx) => {
    const lib = library(ctx);
    const item = itemOf(lib, ctx.params.itemId);
    lib.items = lib.items.filter((entry) => entry !== item);
    return json(200, { success: true });
  }],
  ['POST', '/api/mobile/library/connectors/:connectorId/sync', (ctx) => {
    const lib = library(ctx);
    const connector = lib.connectors.find((entry) => entry.producerId === ctx.params.connectorId);
    if (!connector) throw new HttpError(404, 'Das Nachrichtenprofil wurde nicht gefunden.');
    connector.lastSyncedItemCount = lib.items.filter((item) => item.producerId === connector.producerId).length;
    return json(200, { success: true });
  }],
];
