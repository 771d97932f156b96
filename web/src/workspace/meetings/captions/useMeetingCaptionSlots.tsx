// Live captions for the room's slots: the overlay on the stage, the transcript in the side
// panel and the caption buttons of the control bar, all over one captions state.
import type { MeetingCaptionsRoom, MeetingCaptionsSlots } from "../room/meetingRoomTypes";
import { MeetingCaptionControls } from "./MeetingCaptionControls";
import { MeetingCaptionOverlay } from "./MeetingCaptionOverlay";
import { MeetingCaptionPanel } from "./MeetingCaptionPanel";
import { useMeetingCaptions } from "./useMeetingCaptions";

const ignore = () => {};

// The room calls it on every render, also before it has a session (`room` null).
export function useMeetingCaptionSlots(room: MeetingCaptionsRoom | null): MeetingCaptionsSlots {
  const captions = useMeetingCaptions({
    meetingId: room?.authority.meetingId ?? "",
    live: room?.live ?? false,
    manages: room?.canManage ?? false,
    micOn: room?.micOn ?? false,
    onError: room?.showError ?? ignore,
    onTeardown: room?.onTeardown,
  });
  if (!room) return {};
  return {
    overlay: <MeetingCaptionOverlay captions={captions} />,
    panel: <MeetingCaptionPanel captions={captions} />,
    controls: <MeetingCaptionControls captions={captions} transcriptOpen={room.panelOpen} onToggleTranscript={room.togglePanel} />,
  };
}
