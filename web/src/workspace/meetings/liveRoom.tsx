// Where the meetings screen hands a decided join to the live room.
import { useLocale } from "../../app/locale";
import type { MeetingJoinAuthority, MeetingParticipant, MeetingRecording } from "./meetingRecords";
import type { MeetingRoomOperations } from "./useMeetingOperations";

export interface MeetingRoomProps {
  authority: MeetingJoinAuthority;
  membershipId: string;
  displayName: string;
  meetingTitle: string;
  participants: MeetingParticipant[];
  recordings: MeetingRecording[];
  // Both follow the meeting's manager rule.
  canManageRecording: boolean;
  canManageParticipants: boolean;
  operations: MeetingRoomOperations;
}

// Holds the join until the media room takes it over: the meeting's title and a way out.
export function MeetingLiveRoom({ authority, meetingTitle, operations }: MeetingRoomProps) {
  const { t } = useLocale();
  return (
    <div className="workspace-meeting-joined" role="dialog" aria-label={meetingTitle} data-meeting-id={authority.meetingId}>
      <strong>{meetingTitle}</strong>
      <button type="button" onClick={operations.leave}>
        {t("Verlassen", "Leave", "Salir")}
      </button>
    </div>
  );
}
