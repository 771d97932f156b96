// The XMPP client imports node:dns for SRV lookups it never makes in the page: every session
// names its WebSocket address.
export default {};
