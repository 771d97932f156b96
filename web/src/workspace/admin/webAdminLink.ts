// The product web site's administration page for one workspace.
import { PRODUCT_WEB_ORIGIN } from "../../shared/settings";

export const UNSAFE_WORKSPACE_LINK = "Der Workspace kann nicht sicher in der Web-Administration geöffnet werden.";

const SAFE_ID = /^[A-Za-z0-9_-]{3,256}$/;

export function webAdministrationLink(workspaceId: string, origin = PRODUCT_WEB_ORIGIN): string {
  const id = workspaceId.trim();
  if (!SAFE_ID.test(id)) throw new Error(UNSAFE_WORKSPACE_LINK);
  const query = new URLSearchParams({
    view: "admin",
    workspaceDeepLink: `${origin}/workspace/${encodeURIComponent(id)}/admin`,
  });
  return `${origin}/messenger?${query.toString()}`;
}

// The link an invitee opens; the deep links of the front end understand it too.
export function invitationLink(workspaceId: string, invitationId: string, origin = PRODUCT_WEB_ORIGIN): string {
  return `${origin}/messenger?workspaceInvitation=${encodeURIComponent(workspaceId)}&invitation=${encodeURIComponent(invitationId)}`;
}
