// What the meetings screen's parts share: the data, the operations and who the user is.
import { useLocale } from "../../shared/locale";
import { pick } from "../localeText";
import type { WorkspaceChannel, WorkspaceMembership } from "../workspaceRecords";
import type { Meeting } from "./meetingRecords";
import { managesMeeting } from "./meetingRules";
import { UNKNOWN_MEMBER, participantName } from "./meetingNames";
import type { MeetingData } from "./useMeetingData";
import type { MeetingOperations } from "./useMeetingOperations";

export interface MeetingScreenModel {
  data: MeetingData;
  ops: MeetingOperations;
  membership: WorkspaceMembership;
  members: WorkspaceMembership[];
  channels: WorkspaceChannel[];
  busy: boolean;
  manages: (meeting: Meeting) => boolean;
  nameOf: (membershipId: string) => string;
  channelName: (channelId: string | null) => string | null;
}

export function useMeetingScreenModel(
  data: MeetingData,
  ops: MeetingOperations,
  membership: WorkspaceMembership,
  members: WorkspaceMembership[],
  channels: WorkspaceChannel[],
): MeetingScreenModel {
  const { locale } = useLocale();
  const unknown = pick(locale, UNKNOWN_MEMBER);
  return {
    data,
    ops,
    membership,
    members,
    channels,
    busy: data.busy !== null,
    manages: (meeting) => managesMeeting(membership, meeting),
    nameOf: (membershipId) => participantName(members, membershipId, unknown),
    channelName: (channelId) => (channelId ? (channels.find((channel) => channel.channelId === channelId)?.name ?? null) : null),
  };
}
