// The update feed: nothing offered (no content) unless a release was put on offer through
// /__local/updates; an offered package is signed with the service's own release key, as a real
// release is with the deployment's.
import { HttpError, json } from '../router.mjs';
import { releaseKey } from '../releaseSigning.mjs';

const key = releaseKey();
// Offers per service (by its store): "target/arch" -> {entry, package}.
const offersOf = new WeakMap();
const offers = (ctx) => {
  if (!offersOf.has(ctx.store)) offersOf.set(ctx.store, new Map());
  return offersOf.get(ctx.store);
};
const noStore = { 'Cache-Control': 'no-store' };

export default [
  ['GET', '/tavelo-desktop/updates/:target/:arch/latest.json', (ctx) => {
    const offer = offers(ctx).get(`${ctx.params.target}/${ctx.params.arch}`);
    if (!offer) return { status: 204, headers: noStore, body: '' };
    // The package lies on the feed's own host.
    const { target, arch } = ctx.params;
    return json(200, { ...offer.entry, url: `https://${ctx.host}/tavelo-desktop/packages/${target}/${arch}/${offer.entry.version}` });
  }],
  ['GET', '/tavelo-desktop/packages/:target/:arch/:version', (ctx) => {
    const offer = offers(ctx).get(`${ctx.params.target}/${ctx.params.arch}`);
    if (!offer || offer.entry.version !== ctx.params.version) throw new HttpError(404, 'Kein solches Paket.');
    return { status: 200, headers: { ...noStore, 'Content-Type': 'application/octet-stream' }, body: offer.package };
  }],
  // The public-key file the offered packages verify against, Base64 as the updater setting holds it.
  ['GET', '/__local/updates/key', () => json(200, { publicKey: Buffer.from(key.publicKeyFile).toString('base64') })],
  // Offers {version, package (Base64), rollback_from?, body?} on {target, arch}; the package is
  // signed for that version and architecture (unless `signedVersion` names another) and, for a
  // rollback, as replacing `rollback_from`.
  ['PUT', '/__local/updates', (ctx) => {
    const { target, arch, version, package: packageBase64, signedVersion, ...rest } = ctx.json();
    for (const [name, value] of Object.entries({ target, arch, version, package: packageBase64 })) {
      if (typeof value !== 'string' || value === '') throw new HttpError(400, `Erwartet wird ${name}.`);
    }
    if (/[/?#]/.test(target + arch + version)) throw new HttpError(400, 'Ungültiges Ziel.');
    const bytes = Buffer.from(packageBase64, 'base64');
    const rollbackFrom = typeof rest.rollback_from === 'string' ? rest.rollback_from : undefined;
    const signature = key.signRelease(bytes, { version: signedVersion ?? version, arch, rollbackFrom });
    const entry = { ...rest, version, signature: Buffer.from(signature).toString('base64') };
    offers(ctx).set(`${target}/${arch}`, { entry, package: bytes });
    return json(200, entry);
  }],
  ['DELETE', '/__local/updates', (ctx) => {
    offers(ctx).clear();
    return json(200, { success: true });
  }],
];
