// An HTTP/2 server for the transfer engine's tests, on 127.0.0.1. GET /after/<ms> is answered
// after that many milliseconds with the number of connections the server has had. A request to
// /refuse/<n>/<anything> is refused unprocessed (RST_STREAM with REFUSED_STREAM) the first n
// times, then answered with its body; one to /reset/<anything> has its connection reset (a TCP
// RST) unanswered. Prints its port, then one line per request as it arrives; ends when its
// input closes.
// Usage: node h2_server.mjs CERT_FILE KEY_FILE
import { readFileSync } from 'node:fs';
import { constants, createSecureServer } from 'node:http2';

const [certFile, keyFile] = process.argv.slice(2);
let connections = 0;
const refusals = new Map();  // path → times refused
const sockets = new Map();  // the client's port → the TCP connection
const server = createSecureServer({ cert: readFileSync(certFile), key: readFileSync(keyFile) });
server.on('connection', (socket) => {
  const port = socket.remotePort;
  sockets.set(port, socket);
  socket.on('close', () => sockets.delete(port));
});
server.on('session', () => { connections += 1; });
server.on('stream', (stream, headers) => {
  const path = headers[':path'];
  console.log(`request ${path}`);
  stream.on('error', () => {});
  if (path.startsWith('/reset/')) {
    sockets.get(stream.session.socket.remotePort)?.resetAndDestroy();
    return;
  }
  const refuse = /^\/refuse\/(\d+)\//.exec(path);
  if (refuse) {
    const times = refusals.get(path) ?? 0;
    if (times < Number(refuse[1])) {
      refusals.set(path, times + 1);
      stream.close(constants.NGHTTP2_REFUSED_STREAM);
      return;
    }
    const body = [];
    stream.on('data', (chunk) => body.push(chunk));
    stream.on('end', () => {
      stream.respond({ ':status': 200 });
      stream.end(Buffer.concat(body));
    });
    return;
  }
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
