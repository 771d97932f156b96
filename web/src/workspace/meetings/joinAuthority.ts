// The join authority of a meeting or breakout room: where it may be sent, and its renewal.
import { MEDIA_GATEWAY_HOSTS, MEDIA_SERVICE_HOST } from "../../shared/settings";
import type { WorkspaceRequest } from "../pagedRead";
import type { MeetingJoinAuthority } from "./meetingRecords";

export const ROOM_NOT_BOUND = "Die Meeting-Adresse ist nicht an diesen Raum gebunden.";
export const MEETING_CONTEXT_INACTIVE = "Der Meeting-Kontext ist nicht mehr aktiv.";

const MEDIA_HOSTS = [MEDIA_SERVICE_HOST, ...MEDIA_GATEWAY_HOSTS].map((host) => host.toLowerCase());

// The authority's token goes to the origin of its room session endpoint, so that endpoint must
// be an https address on one of the configured media hosts whose path names the room.
export function checkMeetingJoinAuthority(authority: MeetingJoinAuthority | null | undefined, mediaHosts: readonly string[] = MEDIA_HOSTS): MeetingJoinAuthority {
  const endpoint = typeof authority?.roomSessionEndpoint === "string" ? authority.roomSessionEndpoint : "";
  let url: URL | null = null;
  try {
    url = new URL(endpoint);
  } catch {
    url = null;
  }
  const authorityPart = /^https:\/\/([^/?#]*)/i.exec(endpoint)?.[1] ?? "";
  const bound =
    !!authority &&
    url !== null &&
    typeof authority.roomId === "string" &&
    authority.roomId !== "" &&
    typeof authority.token === "string" &&
    authority.token !== "" &&
    url.protocol === "https:" &&
    !authorityPart.includes("@") &&
    !authorityPart.includes(":") &&
    mediaHosts.includes(url.hostname.toLowerCase()) &&
    url.pathname.includes(encodeURIComponent(authority.roomId));
  if (!bound) throw new Error(ROOM_NOT_BOUND);
  return authority;
}

export const meetingPath = (basePath: string, meetingId: string) => `${basePath}/${encodeURIComponent(meetingId)}`;

// The renewal path of an authority, or with `freshJoin` the join path of the same room.
export function authorityPath(basePath: string, authority: MeetingJoinAuthority, freshJoin: boolean): string {
  const room = authority.breakoutRoomId ? `/breakouts/${encodeURIComponent(authority.breakoutRoomId)}` : "";
  return `${meetingPath(basePath, authority.meetingId)}${room}/${freshJoin ? "join-authority" : "renew-authority"}`;
}

export interface AuthorityRenewal {
  request: WorkspaceRequest;
  basePath: string;
  // The authority of the open live room, or null when none is open.
  current: () => MeetingJoinAuthority | null;
  // Makes `next` the open authority if the open one still carries `previousToken`.
  adopt: (next: MeetingJoinAuthority, previousToken: string) => void;
}

// Asks for a new authority; the live room's callback applies it to the connection before the
// screen keeps it, and a renewal that another one overtook does not replace the newer one.
export async function renewMeetingAuthority(
  renewal: AuthorityRenewal,
  onAuthority: (authority: MeetingJoinAuthority) => void | Promise<void>,
  freshJoin = false,
): Promise<MeetingJoinAuthority> {
  const open = renewal.current();
  if (!open) throw new Error(MEETING_CONTEXT_INACTIVE);
  const body = freshJoin ? {} : { previousToken: open.token };
  const next = checkMeetingJoinAuthority(await renewal.request<MeetingJoinAuthority>("POST", authorityPath(renewal.basePath, open, freshJoin), body));
  await onAuthority(next);
  renewal.adopt(next, open.token);
  return next;
}
