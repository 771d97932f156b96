// The local update feed: nothing offered by default; an offered package is signed the way a
// release is, which the minisign tool itself verifies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request, createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createService } from './service.mjs';
import { releaseComment } from './releaseSigning.mjs';

let server;
let port;

before(async () => {
  const service = createService();
  server = createServer((req, res) => service.handle(req, res));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
});
after(() => server.close());

// A request as the updater sends it: to the service, naming the update host.
const call = (method, path, body) => new Promise((resolve, reject) => {
  const req = request({ host: '127.0.0.1', port, method, path, headers: { Host: 'updates.tavelo.app', 'Content-Type': 'application/json' } }, (res) => {
    const chunks = [];
    res.on('data', (chunk) => chunks.push(chunk));
    res.on('end', () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
  });
  req.on('error', reject);
  req.end(body === undefined ? undefined : JSON.stringify(body));
});
const feedPath = '/tavelo-desktop/updates/stable-linux/x86_64/latest.json';
const hasMinisign = (() => {
  try {
    execFileSync('minisign', ['-v'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
})();

test('the feed offers nothing until a release is put on offer, and nothing after it is taken off', async () => {
  assert.equal((await call('GET', feedPath)).status, 204);
  const program = Buffer.from('\x7fELF the program');
  assert.equal((await call('PUT', '/__local/updates', { target: 'stable-linux', arch: 'x86_64', version: '0.1.200', package: program.toString('base64') })).status, 200);
  const entry = JSON.parse((await call('GET', feedPath)).body);
  assert.equal(entry.version, '0.1.200');
  assert.equal(entry.url, 'https://updates.tavelo.app/tavelo-desktop/packages/stable-linux/x86_64/0.1.200');
  assert.deepEqual((await call('GET', new URL(entry.url).pathname)).body, program);
  assert.equal((await call('GET', '/tavelo-desktop/updates/rollback-linux/x86_64/latest.json')).status, 204);
  assert.equal((await call('DELETE', '/__local/updates')).status, 200);
  assert.equal((await call('GET', feedPath)).status, 204);
});

test('an offered package is signed for its release, as the minisign tool verifies', { skip: !hasMinisign && 'minisign is not installed' }, async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tavelo-feed-'));
  try {
    const program = Buffer.from('\x7fELF the previous program');
    for (const [target, version, signedVersion, rollbackFrom] of [['stable-linux', '0.1.103'], ['stable-linux', '0.1.200', '0.1.50'], ['rollback-linux', '0.1.50', undefined, '0.1.104']]) {
      await call('PUT', '/__local/updates', { target, arch: 'x86_64', version, signedVersion, rollback_from: rollbackFrom, package: program.toString('base64') });
      const entry = JSON.parse((await call('GET', `/tavelo-desktop/updates/${target}/x86_64/latest.json`)).body);
      const signature = Buffer.from(entry.signature, 'base64').toString();
      const comment = releaseComment({ version: signedVersion ?? version, arch: 'x86_64', rollbackFrom });
      assert.equal(signature.split('\n')[2], `trusted comment: ${comment}`);
      const key = JSON.parse((await call('GET', '/__local/updates/key')).body).publicKey;
      writeFileSync(join(dir, 'key.pub'), Buffer.from(key, 'base64'));
      writeFileSync(join(dir, 'package'), program);
      writeFileSync(join(dir, 'package.minisig'), signature);
      const output = execFileSync('minisign', ['-V', '-p', join(dir, 'key.pub'), '-m', join(dir, 'package'), '-x', join(dir, 'package.minisig')]).toString();
      assert.match(output, new RegExp(`Trusted comment: ${comment}`));
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
