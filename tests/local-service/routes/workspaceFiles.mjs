// Workspace files of the sample workspaces: folders (one with over 100 files), versioned files,
// upload plans into the workspace bucket stand-in, completion, download plans, comments,
// external links, per-member permissions and an empty quarantine.
import { createHash } from 'node:crypto';

import { HttpError, json } from '../router.mjs';
import { randomToken, sameSecret } from '../store.mjs';
import { currentMember, pageOf, requireLease, workspaceData, writeOnce } from './workspaceSample.mjs';

export const WORKSPACE_BUCKET_HOST = 'tavelo-workspaces.s3.eu-central-1.amazonaws.com';
const SAMPLE_TIME = '2024-05-01T08:00:00Z';
const MAX_OBJECT_BYTES = 25 * 1024 * 1024;

const objectsByData = new WeakMap(); // store data -> Map(key -> object)
function objects(ctx) {
  let map = objectsByData.get(ctx.store.data);
  if (!map) objectsByData.set(ctx.store.data, (map = new Map()));
  return map;
}

function sampleFiles(workspaceId) {
  const text = Buffer.from('Willkommen im Studio.\nDiese Datei liegt im Workspace-Speicher.\n');
  const file = (fileId, name, folderId, contentType, bytes) => ({
    fileId, name, folderId, isRestricted: false, metadataVersion: 1, sizeBytes: bytes.length,
    currentVersionNumber: 1, contentType, sha256: createHash('sha256').update(bytes).digest('hex'),
    versions: [{ versionId: `${fileId}-v1`, versionNumber: 1, sizeBytes: bytes.length, objectKey: `${fileId}-o1-${fileId}-v1`, bytes }],
    comments: [], shares: [], permissions: [],
  });
  const files = [file('file-local-welcome', 'Willkommen.txt', null, 'text/plain', text)];
  for (let i = 1; i <= 101; i += 1) {
    const bytes = Buffer.from(`Protokoll ${i}\n`);
    files.push(file(`file-local-log-${String(i).padStart(3, '0')}`, `Protokoll-${String(i).padStart(3, '0')}.txt`, 'folder-local-archive', 'text/plain', bytes));
  }
  return {
    workspaceId,
    folders: [{ folderId: 'folder-local-archive', name: 'Archiv', isRestricted: false, parentFolderId: null }],
    files,
  };
}

function filesOf(ctx) {
  const workspace = requireLease(ctx);
  const data = workspaceData(ctx);
  data.files ??= {};
  const id = workspace.summary.workspaceId;
  data.files[id] ??= sampleFiles(id);
  return { workspace, files: data.files[id] };
}

function fileOf(files, fileId) {
  const file = files.files.find((entry) => entry.fileId === fileId);
  if (!file) throw new HttpError(404, 'Datei nicht gefunden.');
  return file;
}

// The service's preview kinds; a content type outside them has none.
const PREVIEW_KINDS = {
  text: ['text/plain', 'text/csv', 'text/tab-separated-values', 'text/markdown', 'text/calendar', 'application/json', 'application/xml', 'text/xml'],
  image: ['image/png', 'image/jpeg', 'image/webp', 'image/gif', 'image/avif'],
  audio: ['audio/mpeg', 'audio/mp4', 'audio/ogg', 'audio/wav', 'audio/flac'],
  video: ['video/mp4', 'video/webm', 'video/ogg', 'video/quicktime', 'video/mpeg'],
};
function previewKindOf(contentType) {
  const base = String(contentType ?? '').toLowerCase().split(';')[0].trim();
  return Object.keys(PREVIEW_KINDS).find((kind) => PREVIEW_KINDS[kind].includes(base)) ?? 'none';
}

// A message attachment as the service records it: the uploaded file's name, size and current
// version. A file that is unknown or has no completed version cannot be attached.
export function attachmentOf(ctx, fileId) {
  const file = filesOf(ctx).files.files.find((entry) => entry.fileId === fileId);
  if (!file || file.currentVersionNumber < 1) throw new HttpError(422, 'Die angehängte Datei gibt es nicht.');
  return { fileId, name: file.name, sizeBytes: file.sizeBytes, versionNumber: file.currentVersionNumber, previewKind: previewKindOf(file.contentType) };
}

const view = ({ versions, comments, shares, permissions, ...file }) => file;
const versionView = ({ versionId, versionNumber, sizeBytes }) => ({ versionId, versionNumber, sizeBytes });
const objectUrl = (workspaceId, fileId, key, s3Version) =>
  `https://${WORKSPACE_BUCKET_HOST}/workspaces/${workspaceId}/files/${fileId}/versions/${key}?versionId=${encodeURIComponent(s3Version)}`;

const base = '/api/workspaces/v1/:workspaceId/files';

export default [
  ['GET', `${base}/folders`, (ctx) => {
    const { files } = filesOf(ctx);
    const parent = ctx.query.get('parentFolderId') || null;
    return json(200, pageOf(ctx, files.folders.filter((folder) => folder.parentFolderId === parent)));
  }],
  ['POST', `${base}/folders`, (ctx) => {
    const { files } = filesOf(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 201, () => {
      const name = typeof body.name === 'string' ? body.name.trim() : '';
      if (name === '' || name.length > 255) throw new HttpError(422, 'Der Ordnername ist ungültig.');
      const folder = { folderId: `folder-${randomToken(8)}`, name, isRestricted: body.isRestricted === true, parentFolderId: body.parentFolderId ?? null };
      files.folders.push(folder);
      return folder;
    });
  }],
  ['GET', base, (ctx) => {
    const { files } = filesOf(ctx);
    const folder = ctx.query.get('folderId') || null;
    return json(200, pageOf(ctx, files.files.filter((file) => file.folderId === folder && file.currentVersionNumber > 0).map(view)));
  }],
  ['GET', `${base}/quarantine`, (ctx) => {
    filesOf(ctx);
    return json(200, { items: [] });
  }],
  ['POST', `${base}/upload-plan`, (ctx) => {
    const { workspace, files } = filesOf(ctx);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (!Number.isSafeInteger(body.sizeBytes) || body.sizeBytes <= 0 || body.sizeBytes > MAX_OBJECT_BYTES) {
        throw new HttpError(422, 'Die Dateigröße ist ungültig.');
      }
      if (typeof body.sha256 !== 'string' || !/^[0-9a-f]{64}$/.test(body.sha256)) throw new HttpError(422, 'Die Prüfsumme ist ungültig.');
      let file;
      if (body.fileId) {
        file = fileOf(files, body.fileId);
        if (body.expectedMetadataVersion !== file.metadataVersion) throw new HttpError(409, 'Die Datei wurde geändert.');
      } else {
        file = {
          fileId: `file-${randomToken(9).replace(/[^A-Za-z0-9]/g, 'x')}`, name: String(body.name ?? ''), folderId: body.folderId ?? null,
          isRestricted: body.isRestricted === true, metadataVersion: 1, sizeBytes: 0, currentVersionNumber: 0,
          contentType: String(body.contentType ?? ''), sha256: '', versions: [], comments: [], shares: [], permissions: [],
        };
        files.files.push(file);
      }
      const versionNumber = file.versions.length + 1;
      const versionId = `${file.fileId}-v${versionNumber}`;
      const key = `${file.fileId}-o${versionNumber}-${versionId}`;
      const signature = randomToken(24);
      objects(ctx).set(`${workspace.summary.workspaceId}/${file.fileId}/${key}`, { signature, contentType: body.contentType, bytes: null });
      file.versions.push({ versionId, versionNumber, sizeBytes: body.sizeBytes, sha256: body.sha256, contentType: body.contentType, objectKey: key, bytes: null, completed: false });
      const url = `https://${WORKSPACE_BUCKET_HOST}/workspaces/${workspace.summary.workspaceId}/files/${file.fileId}/versions/${key}?X-Amz-Signature=${signature}`;
      return { uploadUrl: url, requiredHeaders: { 'Content-Type': body.contentType }, file: { fileId: file.fileId }, version: { versionId, versionNumber } };
    });
  }],
  ['POST', `${base}/:fileId/versions/:versionId/complete`, (ctx) => {
    const { workspace, files } = filesOf(ctx);
    const file = fileOf(files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const version = file.versions.find((entry) => entry.versionId === ctx.params.versionId);
      const object = version && objects(ctx).get(`${workspace.summary.workspaceId}/${file.fileId}/${version.objectKey}`);
      if (!version || !object?.bytes || object.versionId !== body.objectVersionId) throw new HttpError(409, 'Die Objektversion passt nicht.');
      const digest = createHash('sha256').update(object.bytes).digest('hex');
      if (digest !== version.sha256) throw new HttpError(422, 'Die Prüfsumme passt nicht.');
      Object.assign(version, { bytes: object.bytes, completed: true });
      Object.assign(file, { currentVersionNumber: version.versionNumber, sizeBytes: version.sizeBytes, sha256: version.sha256, contentType: version.contentType });
      return view(file);
    });
  }],
  ['GET', `${base}/:fileId`, (ctx) => json(200, view(fileOf(filesOf(ctx).files, ctx.params.fileId)))],
  ['PATCH', `${base}/:fileId`, (ctx) => {
    const { files } = filesOf(ctx);
    const file = fileOf(files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (body.expectedMetadataVersion !== file.metadataVersion) throw new HttpError(409, 'Die Datei wurde geändert.');
      Object.assign(file, { name: String(body.name), metadataVersion: file.metadataVersion + 1 });
      return view(file);
    });
  }],
  ['GET', `${base}/:fileId/versions`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    return json(200, pageOf(ctx, file.versions.filter((v) => v.completed !== false).map(versionView).reverse()));
  }],
  ['GET', `${base}/:fileId/download`, (ctx) => {
    const { workspace, files } = filesOf(ctx);
    const file = fileOf(files, ctx.params.fileId);
    const wanted = ctx.query.get('versionId');
    const version = file.versions.find((v) => (wanted ? v.versionId === wanted : v.versionNumber === file.currentVersionNumber));
    if (!version?.bytes) throw new HttpError(404, 'Version nicht gefunden.');
    const key = `${workspace.summary.workspaceId}/${file.fileId}/${version.objectKey}`;
    const object = objects(ctx).get(key) ?? { bytes: version.bytes, contentType: file.contentType, versionId: randomToken(12) };
    objects(ctx).set(key, object);
    return json(200, {
      downloadUrl: objectUrl(workspace.summary.workspaceId, file.fileId, version.objectKey, object.versionId),
      fileId: file.fileId, versionId: version.versionId, sizeBytes: version.sizeBytes, sha256: file.sha256,
      name: file.name, contentType: version.contentType ?? file.contentType,
      expiresAtUtc: new Date(Date.now() + 5 * 60_000).toISOString(),
    });
  }],
  ['GET', `${base}/:fileId/comments`, (ctx) => json(200, pageOf(ctx, fileOf(filesOf(ctx).files, ctx.params.fileId).comments))],
  ['POST', `${base}/:fileId/comments`, (ctx) => {
    const { workspace, files } = filesOf(ctx);
    const file = fileOf(files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 201, () => {
      const comment = { commentId: `comment-${randomToken(8)}`, membershipId: currentMember(workspace).membershipId, text: String(body.text ?? '') };
      file.comments.push(comment);
      return comment;
    });
  }],
  ['GET', `${base}/:fileId/external-shares`, (ctx) => json(200, { items: fileOf(filesOf(ctx).files, ctx.params.fileId).shares, nextCursor: null })],
  ['POST', `${base}/:fileId/external-shares`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 201, () => {
      const share = { shareId: `share-${randomToken(8)}`, expiresAtUtc: String(body.expiresAtUtc), revokedAtUtc: null };
      file.shares.push(share);
      return { share, accessToken: randomToken() };
    });
  }],
  ['DELETE', `${base}/:fileId/external-shares/:shareId`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    const share = file.shares.find((entry) => entry.shareId === ctx.params.shareId);
    if (!share) throw new HttpError(404, 'Freigabe nicht gefunden.');
    share.revokedAtUtc ??= new Date().toISOString();
    return json(200, share);
  }],
  ['GET', `${base}/permissions/file/:fileId`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    return json(200, pageOf(ctx, file.permissions));
  }],
  ['PUT', `${base}/permissions/file/:fileId/members/:membershipId`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      if (!['reader', 'contributor', 'manager'].includes(body.access)) throw new HttpError(422, 'Ungültiger Zugriff.');
      file.permissions = file.permissions.filter((p) => p.membershipId !== ctx.params.membershipId);
      const permission = { targetType: 'file', targetId: file.fileId, membershipId: ctx.params.membershipId, access: body.access, updatedAtUtc: new Date().toISOString() };
      file.permissions.push(permission);
      return permission;
    });
  }],
  ['DELETE', `${base}/permissions/file/:fileId/members/:membershipId`, (ctx) => {
    const file = fileOf(filesOf(ctx).files, ctx.params.fileId);
    const body = ctx.json();
    return writeOnce(ctx, body, 200, () => {
      const kept = file.permissions.find((p) => p.membershipId === ctx.params.membershipId);
      if (!kept || kept.updatedAtUtc !== body.expectedUpdatedAtUtc) throw new HttpError(409, 'Die Freigabe wurde geändert.');
      file.permissions = file.permissions.filter((p) => p !== kept);
      return {};
    });
  }],
  // The workspace bucket: a planned object takes one PUT with its signature and is read back.
  ['PUT', '/workspaces/:workspaceId/files/:fileId/versions/:objectKey', (ctx) => {
    if (ctx.host !== WORKSPACE_BUCKET_HOST) throw new HttpError(404, 'Kein Bucket unter diesem Host.');
    const object = objects(ctx).get(`${ctx.params.workspaceId}/${ctx.params.fileId}/${ctx.params.objectKey}`);
    if (!object || !sameSecret(ctx.query.get('X-Amz-Signature') ?? '', object.signature)) throw new HttpError(403, 'SignatureDoesNotMatch');
    if (ctx.headers['content-type'] !== object.contentType) throw new HttpError(403, 'Content-Type passt nicht zum Plan.');
    object.bytes = ctx.body;
    object.versionId = randomToken(12);
    return { status: 200, headers: { 'x-amz-version-id': object.versionId, 'Content-Length': '0' }, body: '' };
  }],
  ['GET', '/workspaces/:workspaceId/files/:fileId/versions/:objectKey', (ctx) => {
    if (ctx.host !== WORKSPACE_BUCKET_HOST) throw new HttpError(404, 'Kein Bucket unter diesem Host.');
    const object = objects(ctx).get(`${ctx.params.workspaceId}/${ctx.params.fileId}/${ctx.params.objectKey}`);
    if (!object?.bytes || ctx.query.get('versionId') !== object.versionId) return json(404, { detail: 'NoSuchKey' });
    const range = /^bytes=(\d+)-(\d+)$/.exec(ctx.headers.range ?? '');
    if (range) {
      const [start, end] = [Number(range[1]), Math.min(Number(range[2]), object.bytes.length - 1)];
      return {
        status: 206,
        headers: { 'Content-Type': object.contentType, 'Content-Range': `bytes ${start}-${end}/${object.bytes.length}`, 'Cache-Control': 'no-store' },
        body: object.bytes.subarray(start, end + 1),
      };
    }
    return { status: 200, headers: { 'Content-Type': object.contentType, 'Cache-Control': 'no-store' }, body: object.bytes };
  }],
];
