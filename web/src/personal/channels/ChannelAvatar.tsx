import type { ChannelSummary } from "../../shared/personalApi/records";
import { avatarLetter } from "./channelModel";

export function ChannelAvatar({ channel }: { channel: ChannelSummary }) {
  if (channel.imageUrl) {
    return (
      <span className="channel-avatar">
        <img src={channel.imageUrl} alt="" />
      </span>
    );
  }
  return (
    <span className="channel-avatar channel-avatar--fallback" aria-hidden="true">
      {avatarLetter(channel.name)}
    </span>
  );
}
