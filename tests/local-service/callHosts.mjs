// The hosts of calls that the page reaches directly (not through the native proxies), and the
// CORS answers they give the page's own origin and no other.
export const CALL_CONTROL_HOST = 'calls.fenro.cloud';
export const CALL_CONTROL_BASE_URL = `https://${CALL_CONTROL_HOST}`;
export const CALL_SOCKET_PATH = '/v1/call-control/socket';
export const MEDIA_SERVICE_HOST = 'media.fenro.cloud';
export const MEDIA_BASE_URL = `https://${MEDIA_SERVICE_HOST}`;
export const MEDIA_GATEWAY_HOST = 'gw1.media.fenro.cloud';
export const MEDIA_GATEWAY_BASE_URL = `https://${MEDIA_GATEWAY_HOST}`;
export const MEDIA_GATEWAY_SOCKET_PATH = '/janus';
export const PAGE_ORIGIN = 'tavelo-app://localhost';

const CALL_HOSTS = new Set([CALL_CONTROL_HOST, MEDIA_SERVICE_HOST, MEDIA_GATEWAY_HOST]);

export const isCallHost = (host) => CALL_HOSTS.has(String(host).toLowerCase());

// Headers that let the page read an answer; none for any other origin.
export function corsHeaders(origin) {
  if (origin !== PAGE_ORIGIN) return {};
  return { 'Access-Control-Allow-Origin': PAGE_ORIGIN, Vary: 'Origin' };
}

// The answer to a preflight from the page: its methods and the headers call requests send.
export function preflight(origin) {
  return {
    status: 204,
    headers: {
      ...corsHeaders(origin),
      ...(origin === PAGE_ORIGIN ? {
        'Access-Control-Allow-Methods': 'GET, POST',
        'Access-Control-Allow-Headers': 'Accept, Authorization, Content-Type',
        'Access-Control-Max-Age': '600',
      } : {}),
    },
    body: '',
  };
}
