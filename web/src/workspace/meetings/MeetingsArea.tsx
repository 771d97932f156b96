import type { WorkspaceAreaProps } from "../shell/areaProps";
import { MeetingsScreen } from "./MeetingsScreen";

// The meetings area as the workspace root shows it.
export function MeetingsArea({ highlightedId }: WorkspaceAreaProps) {
  return <MeetingsScreen highlightedMeetingId={highlightedId || null} />;
}
