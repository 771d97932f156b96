import type { JoinedCall, VideoPeer, VideoPlayer } from "../../shared/media/videoSdkLoader";

type Listener = (payload: Record<string, unknown>) => void;

const streamNameOf = (payload: Record<string, unknown>) =>
  (typeof payload.streamName === "string" ? payload.streamName.trim() : "") || "main";

// Shows the remote "main" stream of a joined call in one video element; the latest player wins.
export function attachRemote(call: JoinedCall, element: HTMLVideoElement): () => void {
  const unsubscribe: Array<() => void> = [];
  const watched = new Map<VideoPeer, () => void>();
  let attached: VideoPlayer | null = null;

  const listen = (target: { on: JoinedCall["on"]; off: JoinedCall["off"] }, event: string, listener: Listener) => {
    target.on(event, listener);
    return () => target.off(event, listener);
  };

  const attach = (player: VideoPlayer) => {
    if (typeof player.attachTo !== "function") return;
    player.attachTo(element);
    attached = player;
    element.muted = false;
    void Promise.resolve(element.play?.()).catch(() => {});
  };

  const empty = () => {
    element.srcObject = null;
    element.removeAttribute("src");
  };

  const watch = (peer: VideoPeer) => {
    if (watched.has(peer)) return;
    for (const player of peer.players ?? []) attach(player);
    const stops = [
      listen(peer, "playerAdded", (payload) => {
        if (streamNameOf(payload) === "main") attach(payload.player as VideoPlayer);
      }),
      listen(peer, "playerRemoved", (payload) => {
        if (payload.player === attached && streamNameOf(payload) === "main") {
          attached = null;
          empty();
        }
      }),
    ];
    watched.set(peer, () => stops.forEach((stop) => stop()));
  };

  for (const peer of call.peers ?? []) watch(peer);
  unsubscribe.push(
    listen(call, "peerAdded", (payload) => watch(payload.peer as VideoPeer)),
    listen(call, "peerRemoved", (payload) => {
      const peer = payload.peer as VideoPeer;
      watched.get(peer)?.();
      watched.delete(peer);
    }),
  );

  return () => {
    unsubscribe.forEach((stop) => stop());
    watched.forEach((stop) => stop());
    watched.clear();
    attached = null;
    empty();
  };
}
