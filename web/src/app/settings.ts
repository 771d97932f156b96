// Deployment settings of the front end with their compiled-in defaults.

// The product's web site, named where the user is sent to sign in.
export const PRODUCT_WEB_DOMAIN = "tavelo.app";

// The product's web origin, where shared workspace file links, the web administration and
// invitation links resolve.
export const PRODUCT_WEB_ORIGIN = "https://tavelo.app";

// The Workspace API's base URL, which provisioning clients are given.
export const WORKSPACE_API_BASE_URL = "https://workspaces.tavelo.app";
