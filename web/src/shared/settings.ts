// Deployment settings of the front end with their compiled-in defaults.

// The product's web site, named where the user is sent to sign in.
export const PRODUCT_WEB_DOMAIN = "tavelo.app";

// The product's web origin, where shared workspace file links, the web administration and
// invitation links resolve.
export const PRODUCT_WEB_ORIGIN = "https://tavelo.app";

// The Workspace API's base URL, which provisioning clients are given.
export const WORKSPACE_API_BASE_URL = "https://workspaces.tavelo.app";

// Hosts that receive call bearer tokens: call control, the media service and its media
// gateways. The page policy's connect-src names each of them (config/deployment_settings.h).
export const CALL_CONTROL_HOST = "calls.fenro.cloud";
export const MEDIA_SERVICE_HOST = "media.fenro.cloud";
export const MEDIA_GATEWAY_HOSTS: readonly string[] = ["gw1.media.fenro.cloud", "gw2.media.fenro.cloud"];

// The realtime messaging service: its host is also the XMPP domain of every realtime session,
// reached over secure WebSocket on the standard port.
export const REALTIME_HOST = "realtime.fenro.cloud";
