// The documents service's connector API ("Fenro Documents"): the device-code link with its
// confirmation page, token refresh and revoke, the documents routes the window reads, and the
// document vault's presigned downloads. Errors come as the service sends them ({errorCode,
// detail}); links, tokens and download signatures live beside the store's data, so a reset
// drops them.
import { randomBytes } from 'node:crypto';

import { html, json } from '../router.mjs';
import { randomToken } from '../store.mjs';

export const DOCUMENTS_HOST = 'documents.fenro.cloud';
export const VAULT_HOST = 'tavelo-document-vault.s3.eu-central-1.amazonaws.com';
const AUTH = '/api/tavelo-documents-connector/auth';
const DOCS = '/api/tavelo-documents-connector/documents';
const CLIENT_ID = 'tavelo-desktop';
const PENDING = 'tavelo_documents_authorization_pending';
const ACCESS_LIFETIME_MS = 10 * 60 * 1000;

const LIBRARY = { key: 'tavelo-team', name: 'Tavelo Team', description: 'Interne Dokumente des Teams.', accessLevel: 'Interner Zugriff', canContribute: false };
const DOCUMENT = {
  id: 'doc-local-handbuch', title: 'Handbuch für Neue', fileName: 'Handbuch.txt', currentVersionNumber: 1,
  versions: [{ id: 'ver-local-handbuch-1', versionNumber: 1 }],
  text: 'Willkommen im Tavelo-Team.\n',
};

const states = new WeakMap(); // store data -> connector state

function stateOf(store) {
  let state = states.get(store.data);
  if (!state) {
    state = { devices: new Map(), refreshTokens: new Set(), accessTokens: new Map(), downloads: new Set() };
    states.set(store.data, state);
  }
  return state;
}

const failure = (status, errorCode, detail) => json(status, { errorCode, detail });
const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

function issueTokens(state) {
  const token = randomToken();
  const refreshToken = randomToken();
  state.accessTokens.set(token, Date.now() + ACCESS_LIFETIME_MS);
  state.refreshTokens.add(refreshToken);
  return { token, refreshToken, expiresInSeconds: ACCESS_LIFETIME_MS / 1000 };
}

// The request's connector access token, or the 401 the connector answers by refreshing.
function authorized(ctx, then) {
  const state = stateOf(ctx.store);
  const token = /^Bearer (.+)$/.exec(ctx.headers.authorization ?? '')?.[1] ?? '';
  const expiresAt = state.accessTokens.get(token);
  if (!expiresAt || expiresAt <= Date.now()) {
    return failure(401, 'tavelo_documents_unauthorized', 'Die Fenro-Documents-Sitzung ist abgelaufen.');
  }
  return then(state);
}

const withSession = (then) => (ctx) => authorized(ctx, (state) => then(ctx, state));

function body(ctx) {
  try {
    return ctx.json();
  } catch {
    return null;
  }
}

function confirmationPage(ctx) {
  const userCode = ctx.query.get('user_code') ?? '';
  return html(200, `<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Fenro Documents</title></head>
<body>
<h1>Gerät verbinden</h1>
<p>Bestätige, dass Tavelo Desktop mit dem Code <strong>${escapeHtml(userCode)}</strong> auf Fenro Documents zugreifen darf.</p>
<form method="post" action="${AUTH}/device/verify">
<input type="hidden" name="user_code" value="${escapeHtml(userCode)}">
<button type="submit">Bestätigen</button>
</form>
</body></html>
`);
}

function confirm(ctx) {
  // The page's form, or the same field as JSON from a test.
  const userCode = ctx.form().get('user_code') ?? body(ctx)?.user_code ?? '';
  const device = [...stateOf(ctx.store).devices.values()].find((entry) => entry.userCode === userCode);
  const asJson = String(ctx.headers['content-type'] ?? '').startsWith('application/json');
  if (!device || device.expiresAt <= Date.now()) {
    return asJson ? failure(404, 'tavelo_documents_expired_token', 'Der Code ist unbekannt oder abgelaufen.') : html(404, '<!doctype html><p>Der Code ist unbekannt oder abgelaufen.</p>\n');
  }
  device.confirmed = true;
  return asJson ? json(200, { confirmed: true }) : html(200, '<!doctype html><p>Tavelo Desktop ist verbunden. Du kannst dieses Fenster schließen.</p>\n');
}

export default [
  ['POST', `${AUTH}/device/start`, (ctx) => {
    const request = body(ctx);
    if (request?.clientId !== CLIENT_ID) return failure(400, 'tavelo_documents_invalid_client', 'Unbekannter Client.');
    const deviceCode = randomToken();
    const userCode = randomBytes(4).toString('hex').toUpperCase().replace(/^(.{4})/, '$1-');
    const expiresAt = Date.now() + 10 * 60 * 1000;
    stateOf(ctx.store).devices.set(deviceCode, { userCode, confirmed: false, expiresAt });
    return json(200, {
      deviceCode, userCode, intervalSeconds: 2, expiresAtUtc: new Date(expiresAt).toISOString(),
      verificationUriComplete: `https://${DOCUMENTS_HOST}${AUTH}/device/verify?user_code=${encodeURIComponent(userCode)}`,
    });
  }],
  ['GET', `${AUTH}/device/verify`, confirmationPage],
  ['POST', `${AUTH}/device/verify`, confirm],
  ['POST', `${AUTH}/device/token`, (ctx) => {
    const request = body(ctx);
    const state = stateOf(ctx.store);
    const device = state.devices.get(request?.deviceCode);
    if (request?.clientId !== CLIENT_ID || !device || device.expiresAt <= Date.now()) {
      return failure(400, 'tavelo_documents_expired_token', 'Die Verknüpfung ist abgelaufen. Bitte starte sie erneut.');
    }
    if (!device.confirmed) return failure(400, PENDING, 'Die Freigabe im Browser steht noch aus.');
    state.devices.delete(request.deviceCode);
    return json(200, issueTokens(state));
  }],
  ['POST', `${AUTH}/refresh`, (ctx) => {
    const request = body(ctx);
    const state = stateOf(ctx.store);
    if (!state.refreshTokens.delete(request?.refreshToken)) {
      return failure(401, 'tavelo_documents_invalid_grant', 'Die Verknüpfung mit Fenro Documents ist nicht mehr gültig.');
    }
    return json(200, issueTokens(state));
  }],
  ['POST', `${AUTH}/revoke`, (ctx) => {
    stateOf(ctx.store).refreshTokens.delete(body(ctx)?.refreshToken);
    return json(200, {});
  }],
  ['GET', `${DOCS}/bootstrap`, withSession(() => json(200, { libraries: [LIBRARY] }))],
  ['GET', `${DOCS}/drive`, withSession((ctx) => {
    if (ctx.query.get('library') !== LIBRARY.key) return failure(404, 'tavelo_documents_library_not_found', 'Die Bibliothek gibt es nicht.');
    if (ctx.query.get('folder')) return json(200, { folders: [], documents: [], breadcrumbs: [{ id: ctx.query.get('folder') }] });
    const { id, title, fileName, currentVersionNumber, text } = DOCUMENT;
    return json(200, { folders: [], documents: [{ id, title, fileName, currentVersionNumber, sizeBytes: Buffer.byteLength(text) }], breadcrumbs: [] });
  })],
  ['GET', `${DOCS}/:documentId`, withSession((ctx) => {
    if (ctx.params.documentId !== DOCUMENT.id) return failure(404, 'tavelo_documents_not_found', 'Das Dokument gibt es nicht.');
    const { id, title, fileName, currentVersionNumber, versions } = DOCUMENT;
    return json(200, { id, title, fileName, currentVersionNumber, versions });
  })],
  ['GET', `${DOCS}/:documentId/versions/:versionId/download`, withSession((ctx, state) => {
    const { documentId, versionId } = ctx.params;
    if (documentId !== DOCUMENT.id || !DOCUMENT.versions.some((v) => v.id === versionId)) {
      return failure(404, 'tavelo_documents_not_found', 'Die Dokumentversion gibt es nicht.');
    }
    const signature = randomToken(16);
    state.downloads.add(signature);
    return json(200, {
      downloadUrl: `https://${VAULT_HOST}/documents/${documentId}/${versionId}?X-Amz-Signature=${signature}`,
      expiresAtUtc: new Date(Date.now() + 5 * 60 * 1000).toISOString(),
    });
  })],
  // The vault's presigned object: only under its own host, with a signature it handed out.
  ['GET', `/documents/:documentId/:versionId`, (ctx) => {
    const known = stateOf(ctx.store).downloads.has(ctx.query.get('X-Amz-Signature') ?? '');
    if (ctx.host !== VAULT_HOST || !known || ctx.params.documentId !== DOCUMENT.id) {
      return { status: 403, headers: { 'Content-Type': 'application/xml' }, body: '<Error><Code>AccessDenied</Code></Error>' };
    }
    return { status: 200, headers: { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Disposition': `attachment; filename="${DOCUMENT.fileName}"` }, body: DOCUMENT.text };
  }],
];
