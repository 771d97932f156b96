// The meetings of a workspace (or of one channel): commands, the month, the overview with its
// inspector, the schedule dialog and the live room of a decided join.
import { Suspense, lazy } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { useWorkspaces } from "../workspaceStore";
import { useMeetingCaptionSlots } from "./captions/useMeetingCaptionSlots";
import { MeetingInspector } from "./details/MeetingInspector";
import { MeetingCommands } from "./list/MeetingCommands";
import { MeetingOverview } from "./list/MeetingOverview";
import { MeetingPeriodPicker } from "./list/MeetingPeriodPicker";
import { managesMeeting, mayCreateMeetings } from "./meetingRules";
import { useMeetingScreenModel } from "./meetingScreenModel";
import { ScheduleMeetingDialog } from "./schedule/ScheduleMeetingDialog";
import { useMeetingData } from "./useMeetingData";
import { useMeetingOperations } from "./useMeetingOperations";
import type { MeetingChannelContext } from "./useMeetingOperations";
import { memberDisplayName } from "../memberNames";

// The live room and its media code load with the first join.
const MeetingLiveRoom = lazy(() => import("./room/MeetingLiveRoom").then((m) => ({ default: m.MeetingLiveRoom })));

export interface MeetingsScreenProps {
  highlightedMeetingId?: string | null;
  channel?: MeetingChannelContext | null;
}

export function MeetingsScreen({ highlightedMeetingId = null, channel = null }: MeetingsScreenProps) {
  const { activeWorkspace, bootstrap } = useWorkspaces();
  if (!activeWorkspace || !bootstrap) return null;
  return <MeetingsScreenBody highlightedMeetingId={highlightedMeetingId} channel={channel} />;
}

function MeetingsScreenBody({ highlightedMeetingId, channel }: { highlightedMeetingId: string | null; channel: MeetingChannelContext | null }) {
  const { activeWorkspace, bootstrap, channels } = useWorkspaces();
  const { t } = useLocale();
  const membership = bootstrap!.currentMembership;
  const data = useMeetingData(channel?.channelId ?? null, highlightedMeetingId);
  const ops = useMeetingOperations(data, channel);
  const model = useMeetingScreenModel(data, ops, membership, bootstrap!.members, channels);
  const selected = data.selectedMeeting;
  const roomMeeting = ops.authority ? data.meetings.find((meeting) => meeting.meetingId === ops.authority!.meetingId) : undefined;

  return (
    <div className="workspace-meetings" data-inspector={selected ? "true" : "false"}>
      <section className="workspace-meetings__main">
        {/* While the schedule dialog is open it shows the error itself, beside the fields. */}
        {data.error && !ops.scheduleOpen ? (
          <p className="workspace-error" role="alert">
            {readableFailure(data.error, t)}
          </p>
        ) : null}
        {data.linkError ? (
          <p className="workspace-error" role="alert">
            {readableFailure(data.linkError, t)}
          </p>
        ) : null}
        <MeetingCommands
          channelName={channel?.name ?? null}
          mayCreate={mayCreateMeetings(membership)}
          disabled={model.busy}
          onMeetNow={() => void ops.create(true)}
          onSchedule={() => ops.setScheduleOpen(true)}
        />
        <MeetingPeriodPicker
          month={data.month}
          disabled={model.busy}
          onChange={(month) => {
            data.changeMonth(month);
          }}
        />
        <MeetingOverview model={model} inChannel={channel !== null} />
      </section>
      {selected ? <MeetingInspector model={model} meeting={selected} /> : null}
      {ops.scheduleOpen ? <ScheduleMeetingDialog model={model} channel={channel} /> : null}
      {ops.authority && roomMeeting ? (
        <Suspense fallback={null}>
          <MeetingLiveRoom
            authority={ops.authority}
            membershipId={membership.membershipId}
            displayName={memberDisplayName(membership)}
            meetingTitle={roomMeeting.title || "Tavelo Meeting"}
            workspaceName={activeWorkspace?.name}
            members={bootstrap!.members}
            participants={data.participants[roomMeeting.meetingId] ?? []}
            recordings={data.recordings[roomMeeting.meetingId] ?? []}
            canManageRecording={managesMeeting(membership, roomMeeting)}
            canManageParticipants={managesMeeting(membership, roomMeeting)}
            operations={ops.roomOperations}
            captions={useMeetingCaptionSlots}
          />
        </Suspense>
      ) : null}
    </div>
  );
}
