// The account routes of the mobile API that the account pages and account deletion call.
import { HttpError, json } from '../router.mjs';
import { randomToken, sameSecret } from '../store.mjs';

const done = (message) => json(200, message ? { success: true, message } : { success: true });

function text(body, key) {
  const value = body[key];
  if (typeof value !== 'string' || value.trim() === '') throw new HttpError(422, `Das Feld ${key} fehlt.`);
  return value.trim();
}

function updateAccount(change) {
  return (ctx) => {
    ctx.requireSession();
    const message = change(ctx.store.data.account, ctx.json(), ctx);
    return done(message);
  };
}

function startLink(provider, key) {
  return (ctx) => {
    ctx.requireSession();
    const destination = text(ctx.json(), key);
    return json(200, {
      success: true,
      challengeId: randomToken(12),
      provider,
      destination,
      expiresInSeconds: 600,
      message: 'Bestätigungscode wurde gesendet.',
    });
  };
}

function verifyLink(provider, key) {
  return (ctx) => {
    ctx.requireSession();
    const body = ctx.json();
    const value = text(body, key);
    if (String(body.code ?? '') !== ctx.store.data.verificationCode) throw new HttpError(400, 'Der Code ist ungültig.');
    const methods = ctx.store.data.account.linkedAuthMethods;
    if (!methods.some((m) => m.provider === provider && m.value === value)) {
      methods.push({ provider, value, label: value, primary: false });
    }
    return done('Login-Methode wurde verknüpft.');
  };
}

function requestDeletion(ctx) {
  const { userId } = ctx.requireSession();
  const body = ctx.json();
  if (body.confirmPermanentDeletion !== true) throw new HttpError(400, 'Die Löschung wurde nicht bestätigt.');
  const operationId = text(body, 'operationId');
  const receiptSecret = text(body, 'receiptSecret');
  const known = ctx.store.deletions.get(operationId);
  if (known && !sameSecret(known.receiptSecret, receiptSecret)) throw new HttpError(409, 'Der Vorgang gehört zu einem anderen Beleg.');
  ctx.store.deletions.set(operationId, { receiptSecret });
  // The request blocks the user's access at once; other users stay signed in.
  ctx.store.revokeUser(userId);
  return json(202, { operationId, ...ctx.store.data.deletion });
}

function deletionStatus(ctx) {
  const known = ctx.store.deletions.get(ctx.params.operationId);
  const secret = ctx.headers['x-deletion-receipt-secret'] ?? '';
  if (!known || !sameSecret(known.receiptSecret, secret)) throw new HttpError(404, 'Unbekannter Löschvorgang.');
  return json(200, { operationId: ctx.params.operationId, ...ctx.store.data.deletion });
}

export default [
  ['GET', '/api/mobile/account', (ctx) => {
    const { userId } = ctx.requireSession();
    const account = ctx.store.data.account;
    if (userId === account.userId) return json(200, account);
    // A further local user reads the sample account's settings under their own name.
    const { pseudo, email } = ctx.store.user(userId);
    const linkedAuthMethods = [{ provider: 'email', value: email, label: email, primary: true }];
    return json(200, { ...account, userId, pseudo, email, linkedAuthMethods });
  }],
  ['PATCH', '/api/mobile/account/pseudo', updateAccount((account, body) => {
    account.pseudo = text(body, 'pseudo').replace(/^@/, '');
    account.requiresProfileCompletion = false;
  })],
  ['PATCH', '/api/mobile/account/email', updateAccount((account, body) => {
    account.email = text(body, 'email');
  })],
  ['PATCH', '/api/mobile/account/avatar', updateAccount((account, body) => {
    account.avatarUrl = `https://cdn.tavelo.app/__local/images/${encodeURIComponent(text(body, 'imageId'))}.png`;
  })],
  ['DELETE', '/api/mobile/account/avatar', updateAccount((account) => {
    account.avatarUrl = '';
  })],
  ['PATCH', '/api/mobile/account/password', updateAccount((account, body) => {
    const { password, passwordRepeat } = body;
    if (typeof password !== 'string' || password.length < 8) throw new HttpError(422, 'Das Passwort ist zu kurz.');
    if (password !== passwordRepeat) throw new HttpError(422, 'Die Passwörter stimmen nicht überein.');
    account.passwordNeedsToBeChanged = false;
    return 'Passwort gespeichert.';
  })],
  ['PATCH', '/api/mobile/account/preferences', updateAccount((account, body) => {
    account.newsletterEnabled = body.newsletterEnabled === true;
    account.missingYouEnabled = body.missingYouEnabled === true;
  })],
  ['PATCH', '/api/mobile/account/notification-phone', updateAccount((account, body) => {
    account.notificationPhoneNumber = typeof body.notificationPhoneNumber === 'string' ? body.notificationPhoneNumber.trim() : '';
  })],
  ['DELETE', '/api/mobile/account/methods', updateAccount((account, body) => {
    const provider = text(body, 'provider');
    const value = text(body, 'value');
    const rest = account.linkedAuthMethods.filter((m) => !(m.provider === provider && m.value === value));
    if (rest.length === account.linkedAuthMethods.length) throw new HttpError(404, 'Die Login-Methode ist nicht verknüpft.');
    if (rest.length === 0) throw new HttpError(409, 'Die letzte Login-Methode kann nicht entfernt werden.');
    account.linkedAuthMethods = rest;
  })],
  ['POST', '/api/mobile/account/methods/email/start', startLink('email', 'email')],
  ['POST', '/api/mobile/account/methods/email/verify', verifyLink('email', 'email')],
  ['POST', '/api/mobile/account/methods/phone/start', startLink('phone', 'phoneNumber')],
  ['POST', '/api/mobile/account/methods/phone/verify', verifyLink('phone', 'phoneNumber')],
  ['DELETE', '/api/mobile/account', requestDeletion],
  ['GET', '/api/mobile/account/deletion/:operationId', deletionStatus],
];
