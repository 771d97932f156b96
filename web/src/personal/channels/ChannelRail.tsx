import { RAIL_CHOICE } from "../../shared/layout/SurfaceGrid";
import { useLocale } from "../../shared/locale";
import type { ChannelSummary } from "../../shared/personalApi/records";
import { ChannelAvatar } from "./ChannelAvatar";
import { ChannelIcon } from "./icons";

export interface ChannelRailProps {
  channels: ChannelSummary[];
  shownId: string;
  onSelect: (channelId: string) => void;
  onCreate: () => void;
}

export function ChannelRail({ channels, shownId, onSelect, onCreate }: ChannelRailProps) {
  const { t } = useLocale();
  return (
    <div className="rail-content channel-rail">
      <section aria-labelledby="channel-rail-title">
        <h2 id="channel-rail-title" className="channel-rail__title">
          Tavelo Channels
        </h2>
        <ul className="channel-list">
          {channels.map((channel) => (
            <li key={channel.id}>
              <button
                type="button"
                className="channel-row"
                data-selected={channel.id === shownId ? "true" : "false"}
                aria-pressed={channel.id === shownId}
                {...RAIL_CHOICE}
                onClick={() => onSelect(channel.id)}
              >
                <ChannelAvatar channel={channel} />
                <span className="channel-row__text">
                  <span className="channel-row__name">{channel.name}</span>
                  <span className="channel-row__members muted">
                    {t(
                      `${channel.members} Mitglieder`,
                      `${channel.members} members`,
                      `${channel.members} miembros`,
                    )}
                  </span>
                </span>
                {channel.owned ? (
                  <span className="channel-dot" aria-hidden="true" />
                ) : (
                  <span className="channel-row__shared" title={t("Geteilt", "Shared", "Compartido")}>
                    <ChannelIcon name="shared" />
                  </span>
                )}
              </button>
            </li>
          ))}
        </ul>
      </section>
      <button type="button" className="rail-create-action" onClick={onCreate}>
        <ChannelIcon name="plus" />
        {t("Channel erstellen", "Create channel", "Crear canal")}
      </button>
    </div>
  );
}
