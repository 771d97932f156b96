import { useLocale } from "../../shared/locale";
import { SurfaceGrid } from "../../shared/layout/SurfaceGrid";
import { usePanelState } from "../../shared/ui/usePanelState";
import { ChannelAccessDialog } from "./ChannelAccessDialog";
import { ChannelInspector } from "./ChannelInspector";
import { ChannelRail } from "./ChannelRail";
import { CreateChannelDialog } from "./CreateChannelDialog";
import { ChannelIcon } from "./icons";
import { PostComposer } from "./PostComposer";
import { RecentPosts } from "./RecentPosts";
import { useChannelScreen } from "./useChannelScreen";

// The personal channels section: the user's own and shared broadcast channels.
export function PersonalChannels() {
  const { t } = useLocale();
  const screen = useChannelScreen();
  const [inspectorOpen, setInspectorOpen] = usePanelState();
  const channel = screen.channel;

  const main = channel ? (
    <div className="channel-canvas">
      <header className="surface-header channel-canvas__header">
        <h1>{channel.name}</h1>
        <button
          type="button"
          className="toolbar-button"
          aria-pressed={inspectorOpen}
          onClick={() => setInspectorOpen((open) => !open)}
        >
          <ChannelIcon name="info" />
          {inspectorOpen ? "Channel-Informationen ausblenden" : "Channel-Informationen einblenden"}
        </button>
      </header>
      <PostComposer screen={screen} />
      <RecentPosts posts={screen.posts} available={screen.available} />
    </div>
  ) : (
    <div className="channel-canvas channel-canvas--empty">
      <h1>{t("Noch keine Channels", "No channels yet", "Aún no hay canales")}</h1>
      {screen.notice ? (
        <p className="inline-success" role="status">
          {screen.notice}
        </p>
      ) : null}
    </div>
  );

  return (
    <>
      <SurfaceGrid
        layoutId="channels"
        rail={
          <ChannelRail
            channels={screen.channels}
            shownId={channel?.id ?? ""}
            onSelect={screen.selectChannel}
            onCreate={() => screen.setCreateOpen(true)}
          />
        }
        main={main}
        inspector={channel ? <ChannelInspector screen={screen} onClose={() => setInspectorOpen(false)} /> : null}
        inspectorOpen={inspectorOpen}
        shown={channel?.id}
      />
      {screen.createOpen ? (
        <CreateChannelDialog onCreate={screen.createChannel} onClose={() => screen.setCreateOpen(false)} />
      ) : null}
      {screen.access ? (
        <ChannelAccessDialog
          access={screen.access}
          busy={screen.busy}
          onToggle={screen.toggleAccess}
          onSave={() => void screen.saveAccess()}
          onClose={screen.closeAccess}
        />
      ) : null}
    </>
  );
}
