import { MeetingsScreen } from "./MeetingsScreen";

// A channel's "Meetings" tab: the meetings screen limited to that channel.
export function ChannelMeetingsTab({ channelId, name }: { channelId: string; name: string }) {
  return <MeetingsScreen channel={{ channelId, name }} />;
}
