// An HTTP/2 server for the transfer engine's tests, on 127.0.0.1. GET /after/<ms> is answered
// after that many milliseconds with the number of connections the server has had. Prints its
// port, then one line per request as it arrives; ends when its input closes.
// Usage: node h2_server.mjs CERT_FILE KEY_FILE
import { readFileSync } from 'node:fs';
import { createSecureServer } from 'node:http2';

const [certFile, keyFile] = process.argv.slice(2);
let connections = 0;
const server = createSecureServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) });
server.on('session', () => { connections += 1; });
server.on('stream', (stream, headers) => {
  const path = headers[':path'];
  console.log(`request ${path}`);
  const ms = Number(/^\/after\/(\d+)$/.exec(path)?.[1] ?? 0);
  setTimeout(() => {
    if (stream.destroyed) return;
    stream.respond({ ':status': 200 });
    stream.end(String(connections));
  }, ms);
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
