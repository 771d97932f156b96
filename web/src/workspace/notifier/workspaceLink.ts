// "tavelo://workspace/…" links split by hand. The engine of the desktop window keeps the
// "//host" of a URL with a scheme of its own in the path and leaves its host empty, so the
// URL parser's host and path cannot be relied on for these links.
export interface WorkspaceLinkParts {
  // The path's segments after the host, as written (not decoded).
  segments: string[];
  query: URLSearchParams;
  hasFragment: boolean;
}

const HOST = "workspace";

export function splitWorkspaceLink(link: string): WorkspaceLinkParts | null {
  const colon = link.indexOf(":");
  if (colon < 0 || link.slice(0, colon).toLowerCase() !== "tavelo") return null;
  let rest = link.slice(colon + 1);
  const hash = rest.indexOf("#");
  const hasFragment = hash >= 0;
  if (hasFragment) rest = rest.slice(0, hash);
  const mark = rest.indexOf("?");
  const query = new URLSearchParams(mark >= 0 ? rest.slice(mark + 1) : "");
  if (mark >= 0) rest = rest.slice(0, mark);
  // The authority must be the bare host: no credentials, no port, no other spelling.
  if (!rest.startsWith(`//${HOST}/`)) return null;
  return { segments: rest.slice(HOST.length + 3).split("/"), query, hasFragment };
}
