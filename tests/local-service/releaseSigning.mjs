// Release signatures as the deployment makes them with the minisign tool: an Ed25519 key, the
// package's BLAKE2b-512 digest signed ("ED"), and a trusted comment naming the release, which a
// global signature covers together with the package's signature.
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';

// A rollback's comment also names the installed version it may replace.
export const releaseComment = ({ version, arch, rollbackFrom }) =>
  `program:tavelo-desktop version:${version} target:linux arch:${arch}${rollbackFrom ? ` rollback_from:${rollbackFrom}` : ''}`;

// A key of its own: the public-key file (as `minisign -G` writes it) and a signer of packages.
export function releaseKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const publicKeyFile = `untrusted comment: minisign public key ${Buffer.from(keyId).reverse().toString('hex').toUpperCase()}\n${keyLine}\n`;
  // The signature file of `bytes` for `release` {version, arch, rollbackFrom?}.
  const signRelease = (bytes, release) => {
    const digest = createHash('blake2b512').update(bytes).digest();
    const signature = sign(null, digest, privateKey);
    const comment = releaseComment(release);
    const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
    return `untrusted comment: signature from minisign secret key\n${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\ntrusted comment: ${comment}\n${global.toString('base64')}\n`;
  };
  return { publicKeyFile, keyLine, signRelease };
}
