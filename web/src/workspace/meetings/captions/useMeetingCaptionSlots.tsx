// Live captions for the room's slots: the overlay on the stage, the transcript in the side
// panel and the caption buttons of the control bar, all over one captions state.
import type { ReactNode } from "react";

import { MeetingCaptionControls } from "./MeetingCaptionControls";
import { MeetingCaptionOverlay } from "./MeetingCaptionOverlay";
import { MeetingCaptionPanel } from "./MeetingCaptionPanel";
import { useMeetingCaptions } from "./useMeetingCaptions";

// What the room gives the captions.
export interface MeetingCaptionsRoomView {
  // Connected or reconnecting.
  live: boolean;
  authority: { meetingId: string };
  canManage: boolean;
  // The side panel shows the transcript.
  panelOpen: boolean;
  togglePanel(): void;
  showError(text: string): void;
  onTeardown(stop: () => void): () => void;
}

export interface MeetingCaptionSlots {
  overlay?: ReactNode;
  panel?: ReactNode;
  controls?: ReactNode;
}

const ignore = () => {};

// Called on every render of the room, also before it has a session (`room` null).
export function useMeetingCaptionSlots(room: MeetingCaptionsRoomView | null): MeetingCaptionSlots {
  const captions = useMeetingCaptions({
    meetingId: room?.authority.meetingId ?? "",
    live: room?.live ?? false,
    manages: room?.canManage ?? false,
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
