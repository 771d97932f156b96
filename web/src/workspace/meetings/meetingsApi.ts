// The Workspace API calls of the meetings screen. Every write but creation carries a fresh
// clientRequestId; creation's comes from PendingMeetingCommand.
import { readPages } from "../pagedRead";
import type { PagedItems, WorkspaceRequest } from "../pagedRead";
import { PAGE_LIMIT, itemsOf } from "../workspaceCommands";
import { workspacePath } from "../workspaceCommands";
import { meetingPath } from "./joinAuthority";
import { meetingMonthWindow } from "./meetingMonth";
import type {
  AdmissionStatus,
  CreateMeetingCommand,
  Meeting,
  MeetingBreakouts,
  MeetingJoinAuthority,
  MeetingParticipant,
  MeetingRecording,
  RecordingDownloadPlan,
} from "./meetingRecords";

// A meeting's participants and recordings are read in full up to this many pages.
export const MAX_MEETING_PAGES = 50;

export const meetingsBasePath = (workspaceId: string) => `${workspacePath(workspaceId)}/meetings`;

const id = () => crypto.randomUUID();
const enc = encodeURIComponent;

export interface MeetingDetails {
  participants: PagedItems<MeetingParticipant>;
  recordings: PagedItems<MeetingRecording>;
  breakouts: MeetingBreakouts;
}

const hasNext = (page: unknown) => {
  const next = (page as { nextCursor?: unknown } | null)?.nextCursor;
  return typeof next === "string" && next !== "";
};

function breakoutsOf(reply: Partial<MeetingBreakouts> | null): MeetingBreakouts {
  return { rooms: Array.isArray(reply?.rooms) ? reply.rooms : [], assignments: Array.isArray(reply?.assignments) ? reply.assignments : [] };
}

// One meetings API bound to the base path of the active workspace.
export function meetingsApi(request: WorkspaceRequest, base: string) {
  const at = (meetingId: string) => meetingPath(base, meetingId);
  const post = <T = unknown>(path: string, body: unknown = { clientRequestId: id() }) => request<T>("POST", path, body);
  const participants = (meetingId: string) =>
    readPages<MeetingParticipant>(request, `${at(meetingId)}/participants`, Number.POSITIVE_INFINITY, MAX_MEETING_PAGES);
  const recordings = (meetingId: string) =>
    readPages<MeetingRecording>(request, `${at(meetingId)}/recordings`, Number.POSITIVE_INFINITY, MAX_MEETING_PAGES);
  // The first page only, as the live room reads it every few seconds.
  const firstPage = async <T>(path: string): Promise<PagedItems<T>> => {
    const page = await request("GET", `${path}?limit=${PAGE_LIMIT}`);
    return { items: itemsOf<T>(page), truncated: hasNext(page) };
  };
  return {
    async window(month: string, channelId: string | null): Promise<Meeting[]> {
      const { fromUtc, toUtc } = meetingMonthWindow(month);
      const channel = channelId ? `&channelId=${enc(channelId)}` : "";
      return itemsOf<Meeting>(await request("GET", `${base}/window?fromUtc=${enc(fromUtc)}&toUtc=${enc(toUtc)}${channel}`));
    },
    meeting: (meetingId: string) => request<Meeting>("GET", at(meetingId)),
    participants,
    recordings,
    participantsPage: (meetingId: string) => firstPage<MeetingParticipant>(`${at(meetingId)}/participants`),
    recordingsPage: (meetingId: string) => firstPage<MeetingRecording>(`${at(meetingId)}/recordings`),
    async details(meetingId: string): Promise<MeetingDetails> {
      const [listed, recorded, breakouts] = await Promise.all([
        participants(meetingId),
        recordings(meetingId),
        request<Partial<MeetingBreakouts> | null>("GET", `${at(meetingId)}/breakouts`),
      ]);
      return { participants: listed, recordings: recorded, breakouts: breakoutsOf(breakouts) };
    },
    create: (command: CreateMeetingCommand) => request<Meeting>("POST", base, command),
    lifecycle: (meetingId: string, action: "start" | "end" | "cancel" | "delete") => post(`${at(meetingId)}/${action}`),
    respond: (meetingId: string, response: string) => post(`${at(meetingId)}/response`, { response, clientRequestId: id() }),
    invite: (meetingId: string, membershipId: string) =>
      request("PUT", `${at(meetingId)}/participants/${enc(membershipId)}`, { role: "attendee", clientRequestId: id() }),
    remove: (meetingId: string, membershipId: string) =>
      request("DELETE", `${at(meetingId)}/participants/${enc(membershipId)}`, { clientRequestId: id() }),
    requestLobby: (meetingId: string) => post<{ admissionStatus?: AdmissionStatus | string }>(`${at(meetingId)}/lobby/request`),
    admit: (meetingId: string, membershipId: string, admissionStatus: "admitted" | "rejected") =>
      post(`${at(meetingId)}/lobby/${enc(membershipId)}`, { admissionStatus, clientRequestId: id() }),
    hand: (meetingId: string, raised: boolean) => post(`${at(meetingId)}/hand`, { raised, clientRequestId: id() }),
    joinAuthority: (meetingId: string) => request<MeetingJoinAuthority>("POST", `${at(meetingId)}/join-authority`, {}),
    breakoutJoinAuthority: (meetingId: string, breakoutRoomId: string) =>
      request<MeetingJoinAuthority>("POST", `${at(meetingId)}/breakouts/${enc(breakoutRoomId)}/join-authority`, {}),
    createBreakout: (meetingId: string, name: string) => post(`${at(meetingId)}/breakouts`, { name, clientRequestId: id() }),
    setBreakoutStatus: (meetingId: string, room: { breakoutRoomId: string; name: string; version: number }, status: "open" | "closed") =>
      request("PATCH", `${at(meetingId)}/breakouts/${enc(room.breakoutRoomId)}`, {
        name: room.name,
        status,
        expectedVersion: room.version,
        clientRequestId: id(),
      }),
    assign: (meetingId: string, membershipId: string, breakoutRoomId: string) =>
      request("PUT", `${at(meetingId)}/breakout-assignments/${enc(membershipId)}`, { breakoutRoomId, clientRequestId: id() }),
    unassign: (meetingId: string, membershipId: string) =>
      request("DELETE", `${at(meetingId)}/breakout-assignments/${enc(membershipId)}`, { clientRequestId: id() }),
    startRecording: (meetingId: string) => post(`${at(meetingId)}/recordings`, { participantConsentConfirmed: true, clientRequestId: id() }),
    stopRecording: (meetingId: string, recordingId: string) => post(`${at(meetingId)}/recordings/${enc(recordingId)}/stop`),
    downloadPlan: (meetingId: string, recordingId: string) =>
      request<RecordingDownloadPlan>("POST", `${at(meetingId)}/recordings/${enc(recordingId)}/download-plan`, {}),
  };
}

export type MeetingsApi = ReturnType<typeof meetingsApi>;
