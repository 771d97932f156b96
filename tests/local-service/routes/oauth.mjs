// The product web site's authorize page and the mobile API's token endpoints.
import { HttpError, html, json, redirect } from '../router.mjs';
import { sameSecret, sha256Base64Url } from '../store.mjs';

const CLIENT_ID = 'tavelo-desktop';

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

// Only the program's own loopback callback may receive a code.
function checkedRedirectUri(value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  const loopback = url.protocol === 'http:' && url.hostname === '127.0.0.1' && url.port !== '';
  return loopback && url.pathname === '/oauth/callback' && !url.username && !url.password && !url.hash
    ? url
    : null;
}

function authorizeRequest(fields) {
  const get = (name) => fields.get(name) ?? '';
  const request = {
    clientId: get('client_id'),
    redirectUri: get('redirect_uri'),
    state: get('state'),
    codeChallenge: get('code_challenge'),
    codeChallengeMethod: get('code_challenge_method'),
    installationId: get('installation_id'),
  };
  if (request.clientId !== CLIENT_ID) throw new HttpError(400, 'Unbekannter Client.');
  if (!checkedRedirectUri(request.redirectUri)) throw new HttpError(400, 'Die Rücksprungadresse ist nicht erlaubt.');
  if (!request.state) throw new HttpError(400, 'Der Parameter state fehlt.');
  if (request.codeChallengeMethod !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(request.codeChallenge)) {
    throw new HttpError(400, 'Die PKCE-Challenge ist ungültig.');
  }
  if (!request.installationId) throw new HttpError(400, 'Die Installations-ID fehlt.');
  return request;
}

function errorPage(error) {
  if (!(error instanceof HttpError)) throw error;
  return html(error.status, `<!doctype html><meta charset="utf-8"><title>Anmeldung nicht möglich</title>
<h1>Anmeldung nicht möglich</h1><p class="error">${escapeHtml(error.message)}</p>`);
}

// One radio button per local user; the sample account is chosen unless the user picks another.
function accountChoices(store) {
  return store.users()
    .map(({ userId, displayName, pseudo, email }, index) => `<p><label><input type="radio" name="account" value="${escapeHtml(userId)}"${index === 0 ? ' checked' : ''}>
<strong>${escapeHtml(displayName)}</strong> (${escapeHtml(pseudo)}, ${escapeHtml(email)})</label></p>`)
    .join('\n');
}

function authorizePage(ctx) {
  let request;
  try {
    request = authorizeRequest(ctx.query);
  } catch (error) {
    return errorPage(error);
  }
  const hidden = Object.entries({
    client_id: request.clientId,
    redirect_uri: request.redirectUri,
    state: request.state,
    code_challenge: request.codeChallenge,
    code_challenge_method: request.codeChallengeMethod,
    installation_id: request.installationId,
  })
    .map(([name, value]) => `<input type="hidden" name="${name}" value="${escapeHtml(value)}">`)
    .join('\n');
  // One hidden field per line: the end-to-end tests' stand-in browser reads them line by line.
  return html(200, `<!doctype html>
<html lang="de"><head><meta charset="utf-8"><title>Bei Tavelo anmelden</title></head>
<body>
<h1>Bei Tavelo anmelden</h1>
<p>Lokaler Entwicklungsdienst: Als wer soll sich Tavelo Desktop anmelden?</p>
<form method="post" action="/oauth/authorize">
${hidden}
${accountChoices(ctx.store)}
<button type="submit" name="decision" value="confirm">Anmeldung bestätigen</button>
<button type="submit" name="decision" value="deny">Abbrechen</button>
</form>
</body></html>
`);
}

// The user's decision: back to the program's loopback callback, as the real site does.
function decide(ctx) {
  let request;
  try {
    request = authorizeRequest(ctx.form());
  } catch (error) {
    return errorPage(error);
  }
  const target = checkedRedirectUri(request.redirectUri);
  const userId = ctx.form().get('account') || ctx.store.data.account.userId;
  if (!ctx.store.user(userId)) return errorPage(new HttpError(400, 'Unbekanntes Konto.'));
  if (ctx.form().get('decision') === 'confirm') {
    target.searchParams.set('code', ctx.store.issueCode({ ...request, userId }));
  } else {
    target.searchParams.set('error', 'access_denied');
  }
  target.searchParams.set('state', request.state);
  return redirect(target.href);
}

function exchange(ctx) {
  const body = ctx.json();
  if (body.grantType !== 'authorization_code' || body.clientId !== CLIENT_ID) {
    throw new HttpError(400, 'Ungültige Anmeldeanfrage.');
  }
  const grant = ctx.store.takeCode(String(body.authorizationCode ?? ''));
  if (!grant) throw new HttpError(400, 'Der Anmeldecode ist ungültig oder abgelaufen.');
  if (typeof body.codeVerifier !== 'string' || !sameSecret(sha256Base64Url(body.codeVerifier), grant.codeChallenge)) {
    throw new HttpError(400, 'Der PKCE-Nachweis passt nicht.');
  }
  if (body.redirectUri !== grant.redirectUri) throw new HttpError(400, 'Die Rücksprungadresse passt nicht.');
  if (body.installationId !== grant.installationId) throw new HttpError(400, 'Die Installation passt nicht.');
  return json(200, ctx.store.issueTokens(grant.installationId, grant.userId));
}

function refresh(ctx) {
  const body = ctx.json();
  const tokens = ctx.store.refresh(String(body.refreshToken ?? ''));
  if (!tokens) return json(401, { detail: 'Die Sitzung ist abgelaufen.' });
  return json(200, tokens);
}

function logout(ctx) {
  const body = ctx.json();
  if (body.revokeAllForInstallation === true && typeof body.installationId === 'string') {
    ctx.store.revokeInstallation(body.installationId);
  }
  if (typeof body.refreshToken === 'string') ctx.store.revokeRefreshToken(body.refreshToken);
  return json(200, { success: true });
}

export default [
  ['GET', '/oauth/authorize', authorizePage],
  ['POST', '/oauth/authorize', decide],
  ['POST', '/api/mobile/auth/desktop/token', exchange],
  ['POST', '/api/mobile/auth/refresh', refresh],
  ['POST', '/api/mobile/auth/logout', logout],
];
