// Who may do what with a meeting, when it can be joined, and how the overview orders it.
import type { WorkspaceMembership } from "../workspaceRecords";
import type { Meeting, MeetingParticipant } from "./meetingRecords";

const BEFORE_START_MS = 900_000;
const AFTER_END_MS = 14_400_000;

export function mayCreateMeetings(membership: WorkspaceMembership | null | undefined): boolean {
  return !!membership && membership.role !== "guest";
}

export function managesMeeting(membership: WorkspaceMembership | null | undefined, meeting: Meeting): boolean {
  if (!membership) return false;
  return membership.role === "owner" || membership.role === "admin" || meeting.organizerMembershipId === membership.membershipId;
}

// Live or scheduled, from 15 minutes before the start until 4 hours after the end, both included.
export function isInMeetingJoinWindow(meeting: Meeting, now = Date.now()): boolean {
  if (meeting.status !== "live" && meeting.status !== "scheduled") return false;
  const start = Date.parse(meeting.startsAtUtc);
  const end = Date.parse(meeting.endsAtUtc);
  if (!Number.isFinite(start) || !Number.isFinite(end)) return false;
  return now >= start - BEFORE_START_MS && now <= end + AFTER_END_MS;
}

export type JoinDecision = "declined" | "join" | "wait" | "request";

// What joining does for the user's participant entry (or none).
export function decideMeetingJoin(meeting: Meeting, own: MeetingParticipant | undefined): JoinDecision {
  if (own?.response === "declined") return "declined";
  if (!meeting.lobbyEnabled) return "join";
  if (own?.admissionStatus === "admitted" || own?.admissionStatus === "notRequired") return "join";
  if (own?.admissionStatus === "waiting") return "wait";
  return "request";
}

export interface MeetingGroups {
  live: Meeting[];
  upcoming: Meeting[];
  past: Meeting[];
}

const startOf = (meeting: Meeting) => Date.parse(meeting.startsAtUtc) || 0;

export function groupMeetings(meetings: readonly Meeting[]): MeetingGroups {
  return {
    live: meetings.filter((meeting) => meeting.status === "live"),
    upcoming: meetings.filter((meeting) => meeting.status === "scheduled").sort((a, b) => startOf(a) - startOf(b)),
    past: meetings.filter((meeting) => meeting.status === "ended" || meeting.status === "cancelled").sort((a, b) => startOf(b) - startOf(a)),
  };
}

export const CHANNEL_SHORT_LIST = 2;

// A channel tab shows, unless expanded, at most two live or scheduled meetings that are not
// more than 4 hours past their end.
export function channelShortList(meetings: readonly Meeting[], now = Date.now()): Meeting[] {
  return meetings
    .filter((meeting) => (meeting.status === "live" || meeting.status === "scheduled") && Date.parse(meeting.endsAtUtc) + AFTER_END_MS >= now)
    .slice(0, CHANNEL_SHORT_LIST);
}

// The user may answer an invitation as a participant, or in a channel-scoped meeting.
export function mayAnswer(meeting: Meeting, own: MeetingParticipant | undefined): boolean {
  return (own !== undefined || meeting.channelScoped) && (meeting.status === "live" || meeting.status === "scheduled");
}
