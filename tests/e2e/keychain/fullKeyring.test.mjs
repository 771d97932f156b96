// The real program with its keyring's disk full: gnome-keyring keeps its files on a small tmpfs
// that the test fills and empties. Run by scripts/test-keychain.sh in a mount namespace of the
// test's own, which it checks before it mounts anything.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readlinkSync, rmSync, statfsSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from '../../support/harness.mjs';
import { Program, artifacts, seen, service, signInFromLoginScreen, startLocalService, testHome } from '../localProgram.mjs';

const DISK_FULL_BAR = 'Der Schlüsselbund kann deine Anmeldung nicht speichern, weil sein Datenträger voll ist. '
  + 'Du bleibst angemeldet, bis Tavelo beendet wird; sobald wieder Platz frei ist, wird die Anmeldung gespeichert.';
const DISK_FULL_SIGN_IN = 'Der Schlüsselbund kann deine Anmeldung nicht speichern, weil sein Datenträger voll ist. '
  + 'Bitte schaffe Platz und melde dich dann an.';

const { env } = testHome('tavelo-keychain-');
const keyrings = join(env.XDG_DATA_HOME, 'keyrings');
const filler = join(keyrings, 'filler');
let stopService;

assert.ok(process.env.TAVELO_HOST_MOUNT_NS, 'scripts/test-keychain.sh names the machine\'s mount namespace');
assert.notEqual(readlinkSync('/proc/self/ns/mnt'), process.env.TAVELO_HOST_MOUNT_NS,
  'the test mounts only in a mount namespace of its own');

// Fills the keyring's disk to its last byte; gnome-keyring can then neither write nor remove.
function fill() {
  const block = Buffer.alloc(64 * 1024);
  try {
    for (;;) writeFileSync(filler, block, { flag: 'a' });
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  }
  try {
    for (;;) writeFileSync(filler, Buffer.alloc(512), { flag: 'a' });
  } catch (error) {
    if (error.code !== 'ENOSPC') throw error;
  }
  assert.equal(statfsSync(keyrings).bavail, 0);
}
const free = () => rmSync(filler, { force: true });

const lookup = (account) => {
  try {
    return execFileSync('secret-tool', ['lookup', 'service', 'app.tavelo.desktop', 'account', account],
      { env, encoding: 'utf8' });
  } catch {
    return null;
  }
};

const bar = (app) => app.text('.session-keychain-notice');
const refreshes = async () => (await seen()).filter((line) => line.startsWith('POST /api/mobile/auth/refresh '));

before(async () => {
  mkdirSync(keyrings, { recursive: true });
  execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=1m,mode=0700', 'tmpfs', keyrings]);
  stopService = await startLocalService(env, 'keychain');
  await service('POST', '/__local/reset');
});

after(async () => {
  await stopService?.();
  free();
  execFileSync('umount', ['-l', keyrings]);
});

test('a keyring whose disk is full keeps the session for the run, sends no rotated token, and stores it once there is room', async () => {
  let app = new Program(env);
  await app.start();
  try {
    await signInFromLoginScreen(app);
    const first = lookup('refresh-token');
    assert.ok(first, 'the sign-in is stored while there is room');

    // Two refreshes that rotate the session while the keyring cannot write.
    fill();
    for (let round = 0; round < 2; round += 1) {
      await service('POST', '/__local/expire-access-tokens');
      const status = await app.invoke('auth_status');
      assert.ok(status.ok, `auth_status: ${status.error}`);
      assert.equal(status.result.authenticated, true);
    }
    assert.equal(await until('the keychain bar', () => bar(app)), DISK_FULL_BAR);
    await app.page.screenshot({ path: join(artifacts, 'keychain-full-signed-in.png') });
    assert.ok(await app.page.$('.app-frame'), 'still signed in');
    assert.equal(lookup('refresh-token'), first, 'the keyring could not take the new token');

    // Room again: the newest token is stored without the user's help, and the bar goes.
    free();
    await until('the newest token in the keyring', () => lookup('refresh-token') !== first, 20000);
    await until('the bar gone', async () => (await bar(app)) === null);

    // A start on a full disk: the stored session resumes, rotates, and lives on in memory.
    fill();
    await app.stop(['SIGKILL']);
    app = new Program(env);
    await app.start();
    assert.equal(await until('the keychain bar after a start', () => bar(app)), DISK_FULL_BAR);
    assert.ok(await app.page.$('.app-frame'), 'signed in after a start on a full disk');
    assert.equal(await app.page.$('.desktop-login'), null);

    // Room again, stored, and killed: the next start is signed in from the keyring.
    const before = lookup('refresh-token');
    free();
    await until('the newest token in the keyring', () => lookup('refresh-token') !== before, 20000);
    await app.stop(['SIGKILL']);
    app = new Program(env);
    await app.start();
    await app.page.waitForSelector('.app-frame', { timeout: 30000 });
    assert.equal(await bar(app), null);

    const all = await refreshes();
    assert.ok(all.filter((line) => line.endsWith(' 200')).length >= 4, all.join(', '));
    assert.deepEqual(all.filter((line) => !line.endsWith(' 200')), [], 'no refresh with a rotated token');

    // A first sign-in (no device id stored yet) on a full disk says why it cannot happen.
    await app.page.click('.dock-settings');
    await (await app.page.waitForSelector('.account-sign-out', { timeout: 30000 })).click();
    await until('the login screen', async () => (await app.text('.desktop-login__primary')) === 'Im Browser anmelden');
    execFileSync('secret-tool', ['clear', 'service', 'app.tavelo.desktop', 'account', 'installation-id'], { env });
    fill();
    await app.page.click('.desktop-login__primary');
    assert.equal(await until('the sign-in failure', () => app.text('.desktop-login__error')), DISK_FULL_SIGN_IN);
    await app.page.screenshot({ path: join(artifacts, 'keychain-full-sign-in.png') });
    free();
    await signInFromLoginScreen(app);
  } finally {
    await app.stop();
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'keychain-full-service-log.txt'), (await seen().catch(() => [])).join('\n'));
  }
});
