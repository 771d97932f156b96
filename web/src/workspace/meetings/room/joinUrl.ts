import { checkMeetingJoinAuthority } from "../joinAuthority";
import type { MeetingJoinAuthority } from "./meetingRoomTypes";

// The address the media client joins with: the authority's bound room session endpoint, asking
// for the publisher role.
export function meetingJoinUrl(authority: MeetingJoinAuthority): URL {
  const url = new URL(checkMeetingJoinAuthority(authority).roomSessionEndpoint);
  if (authority.role !== "publisher") throw new Error("Die Meeting-Berechtigung enthält keine Publisher-Rolle.");
  url.searchParams.set("role", "publisher");
  return url;
}
