#!/usr/bin/env node
// A client of the program's local automation interface, for this machine: reads the connection
// the window's "Lokalen Zugriff freigeben" stored in the keyring (secret-tool, libsecret-tools),
// sends one operation and prints the answer. Usage:
//   node scripts/automation-request.mjs '{"type":"workspaceGet"}'
//   node scripts/automation-request.mjs '{"type":"messageSend","channelId":"…","text":"Hallo","attachmentFileIds":[]}'
// Exit status 0 when the answer is ok, 1 when refused, 2 when nothing could be asked.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { connect } from 'node:net';
import { fileURLToPath } from 'node:url';

const SERVICE = 'app.tavelo.desktop.automation.v1';
const ACCOUNT = 'local-cli';
const MAX_ANSWER = 16 * 1024 * 1024;

// The stored connection: {port, token, workspaceId, expiresAtUnix}.
export function storedConnection(env = process.env) {
  const text = execFileSync('secret-tool', ['lookup', 'service', SERVICE, 'account', ACCOUNT], { env, encoding: 'utf8' });
  if (text.trim() === '') throw new Error('No local access is granted: allow it in the workspace panel first.');
  return JSON.parse(text);
}

// One request over one connection: a 4-byte big-endian length, then the JSON envelope; the
// answer comes back the same way.
export function automationRequest(connection, operation, requestId = randomUUID()) {
  const envelope = JSON.stringify({
    token: connection.token,
    request: { version: 1, requestId, workspaceId: connection.workspaceId, operation },
  });
  const body = Buffer.from(envelope, 'utf8');
  const header = Buffer.alloc(4);
  header.writeUInt32BE(body.length);
  return new Promise((resolve, reject) => {
    const socket = connect({ host: '127.0.0.1', port: connection.port });
    let received = Buffer.alloc(0);
    socket.setTimeout(30000, () => socket.destroy(new Error('The automation interface did not answer.')));
    socket.on('connect', () => socket.end(Buffer.concat([header, body])));
    socket.on('data', (chunk) => {
      received = Buffer.concat([received, chunk]);
      if (received.length > MAX_ANSWER + 4) socket.destroy(new Error('The answer is too long.'));
    });
    socket.on('error', reject);
    socket.on('close', () => {
      if (received.length < 4 || received.length < 4 + received.readUInt32BE(0)) {
        reject(new Error('The connection closed without an answer (a wrong token or a refused request).'));
        return;
      }
      resolve(JSON.parse(received.subarray(4, 4 + received.readUInt32BE(0)).toString('utf8')));
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    const answer = await automationRequest(storedConnection(), JSON.parse(process.argv[2] ?? '{"type":"grantGet"}'));
    console.log(JSON.stringify(answer, null, 2));
    process.exit(answer.ok ? 0 : 1);
  } catch (error) {
    console.error(error.message);
    process.exit(2);
  }
}
