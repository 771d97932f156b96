// Failures of the native HTTP transport carry the transport's own English words (a refused
// connection, a time-out, the client's set-up). They mean "no connection" to the user; the
// words themselves belong in the log.
const TRANSPORT_PREFIXES = ["error sending request", "the request body", "the HTTP client", "invalid HTTP", "a HEAD request"];

export const isTransportFailureText = (text: string) => TRANSPORT_PREFIXES.some((prefix) => text.startsWith(prefix));
