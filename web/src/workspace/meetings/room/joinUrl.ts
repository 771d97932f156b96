import { checkedServiceUrl } from "../../../personal/calls/serviceHosts";
import type { MeetingJoinAuthority } from "./meetingRoomTypes";

const NOT_BOUND = "Die Meeting-Adresse ist nicht an diesen Raum gebunden.";

// The address the media client joins with: https on a configured media host, bound to the
// authority's room by its path, asking for the publisher role.
export function meetingJoinUrl(authority: MeetingJoinAuthority): URL {
  let url: URL;
  try {
    url = new URL(checkedServiceUrl(authority.roomSessionEndpoint));
  } catch {
    throw new Error(NOT_BOUND);
  }
  if (authority.roomId === "" || !url.pathname.includes(encodeURIComponent(authority.roomId))) throw new Error(NOT_BOUND);
  if (authority.role !== "publisher") throw new Error("Die Meeting-Berechtigung enthält keine Publisher-Rolle.");
  url.searchParams.set("role", "publisher");
  return url;
}
