import { Emitter } from "./emitter";
import type { JanusSession, PluginHandle } from "./janusSession";
import { MediaTransport, iceParametersOf } from "./transports";

export interface PlayerOptions {
  autoPlay: boolean;
  muted: boolean;
  dontEmitPlayer: boolean;
}

// A remote stream of a peer, shown by attaching it to a video element.
export class Player {
  readonly stream = new MediaStream();

  constructor(
    readonly streamName: string,
    private readonly options: PlayerOptions,
  ) {}

  attachTo(element: HTMLVideoElement): void {
    element.srcObject = this.stream;
    element.muted = this.options.muted;
    if (this.options.autoPlay) void element.play().catch(() => {});
  }
}

// A remote participant: one publisher feed of the room.
export class Peer extends Emitter {
  readonly players: Player[] = [];

  constructor(
    readonly id: string,
    readonly displayName: string,
  ) {
    super();
  }

  addTrack(track: MediaStreamTrack, options: PlayerOptions): void {
    let player = this.players[0];
    const added = !player;
    if (!player) {
      player = new Player("main", options);
      this.players.push(player);
    }
    if (!player.stream.getTracks().includes(track)) player.stream.addTrack(track);
    if (added && !options.dontEmitPlayer) this.emit("playerAdded", { player, streamName: "main" });
  }

  remove(): void {
    for (const player of this.players.splice(0)) this.emit("playerRemoved", { player, streamName: "main" });
    this.removeAllListeners();
  }
}

interface Publisher {
  id: number;
  display?: string;
}

export interface CallContext {
  callId: string;
  room: number;
  session: JanusSession;
  publisherHandle: PluginHandle;
  selfFeed: number;
  iceServers: RTCIceServer[];
  playerOptions: PlayerOptions;
  renewGatewayToken: () => Promise<void>;
}

type StreamSpec = Record<string, { streamProvider: { source: MediaStream } }>;

// A joined call: the local publisher (send transport) and one subscription to every other
// publisher of the room (receive transport).
export class VideoCall extends Emitter {
  readonly peers: Peer[] = [];
  readonly pvcCall = this;
  readonly call: { turn: Record<string, unknown> };
  readonly peer: { _sendTransport?: MediaTransport; _recvTransport?: MediaTransport } = {};
  private readonly streams = new Map<string, StreamSpec>();
  private publishing: Promise<void> | null = null;
  private subscriberHandle: PluginHandle | null = null;
  private subscribing: Promise<void> = Promise.resolve();
  private readonly feedOfMid = new Map<string, string>();
  private disposed = false;

  constructor(private readonly context: CallContext) {
    super();
    this.call = { turn: { servers: context.iceServers } };
  }

  // ---- publishing

  setStream(name: string, spec: StreamSpec): void {
    this.streams.set(name, spec);
  }

  enableAudio(name: string, on: boolean): Promise<void> {
    return this.enable(name, "audio", on);
  }

  enableVideo(name: string, on: boolean): Promise<void> {
    return this.enable(name, "video", on);
  }

  private async enable(name: string, kind: "audio" | "video", on: boolean): Promise<void> {
    const source = this.streams.get(name)?.[kind]?.streamProvider.source;
    if (!source) throw new Error(`No ${kind} source was set for stream ${name}.`);
    for (const track of source.getTracks()) if (track.kind === kind) track.enabled = on;
    if (on) await this.publish(name);
  }

  private publish(name: string): Promise<void> {
    if (!this.publishing) {
      this.publishing = (async () => {
        const transport = new MediaTransport("send", this.context.publisherHandle, this.context.iceServers);
        this.peer._sendTransport = transport;
        const spec = this.streams.get(name) ?? {};
        const added = new Set<MediaStreamTrack>();
        for (const kind of ["audio", "video"] as const) {
          const source = spec[kind]?.streamProvider.source;
          for (const track of source?.getTracks() ?? []) {
            if (track.kind === kind && !added.has(track)) {
              transport.pc.addTrack(track, source!);
              added.add(track);
            }
          }
        }
        const offer = await transport.pc.createOffer();
        await transport.pc.setLocalDescription(offer);
        const { jsep } = await this.context.publisherHandle.message(
          { request: "publish", audio: Boolean(spec.audio), video: Boolean(spec.video) },
          { type: "offer", sdp: offer.sdp ?? "" },
        );
        if (!jsep) throw new Error("The media gateway did not answer the published stream.");
        await transport.pc.setRemoteDescription(jsep);
      })();
    }
    return this.publishing;
  }

  // ---- the room's other publishers

  handlePublisherEvent(data: Record<string, unknown>): void {
    const publishers = Array.isArray(data.publishers) ? (data.publishers as Publisher[]) : [];
    for (const publisher of publishers) {
      if (publisher.id !== this.context.selfFeed) this.subscribe(publisher);
    }
    const gone = data.unpublished ?? data.leaving;
    if (typeof gone === "number" && gone !== this.context.selfFeed) this.removePeer(String(gone));
  }

  private subscribe(publisher: Publisher): void {
    const id = String(publisher.id);
    if (this.peers.some((peer) => peer.id === id) || this.disposed) return;
    const peer = new Peer(id, publisher.display ?? "");
    this.peers.push(peer);
    this.emit("peerAdded", { peer });
    this.subscribing = this.subscribing
      .then(() => this.addFeed(publisher.id))
      .catch(() => {
        // The feed may have left meanwhile; its peer goes with the next event.
      });
  }

  private async addFeed(feed: number): Promise<void> {
    if (this.disposed) return;
    if (!this.subscriberHandle) {
      const handle = await this.context.session.attach((event) => void this.onSubscriberEvent(event));
      this.subscriberHandle = handle;
      const transport = new MediaTransport("recv", handle, this.context.iceServers);
      this.peer._recvTransport = transport;
      transport.pc.addEventListener("track", (event) => this.onTrack(event));
      const { data, jsep } = await handle.message({
        request: "join",
        ptype: "subscriber",
        room: this.context.room,
        streams: [{ feed }],
      });
      this.noteStreams(data);
      if (jsep) await transport.answer(jsep);
      return;
    }
    const { data, jsep } = await this.subscriberHandle.message({ request: "subscribe", streams: [{ feed }] });
    this.noteStreams(data);
    if (jsep) await this.peer._recvTransport!.answer(jsep);
  }

  private async onSubscriberEvent(event: Record<string, unknown>): Promise<void> {
    const data = ((event.plugindata as { data?: Record<string, unknown> })?.data ?? {}) as Record<string, unknown>;
    this.noteStreams(data);
    const jsep = event.jsep as RTCSessionDescriptionInit | undefined;
    if (jsep?.type === "offer" && this.peer._recvTransport) await this.peer._recvTransport.answer(jsep).catch(() => {});
  }

  private noteStreams(data: Record<string, unknown>) {
    const streams = Array.isArray(data.streams) ? (data.streams as Array<{ mid?: string; feed_id?: number }>) : [];
    for (const stream of streams) {
      if (stream.mid !== undefined && stream.feed_id !== undefined) this.feedOfMid.set(stream.mid, String(stream.feed_id));
    }
  }

  private onTrack(event: RTCTrackEvent) {
    const mid = event.transceiver?.mid ?? "";
    const peer = this.peers.find((candidate) => candidate.id === this.feedOfMid.get(mid));
    peer?.addTrack(event.track, this.context.playerOptions);
  }

  private removePeer(id: string) {
    const index = this.peers.findIndex((peer) => peer.id === id);
    if (index < 0) return;
    const [peer] = this.peers.splice(index, 1);
    peer.remove();
    this.emit("peerRemoved", { peer });
  }

  // ---- requests of the call component

  async _request(name: string, payload: Record<string, unknown> = {}): Promise<unknown> {
    if (name === "JWT") {
      await this.context.renewGatewayToken();
      return { ok: true };
    }
    if (name !== "restartIce") throw new Error(`Unknown media request ${name}.`);
    const direction = payload.dir === "recv" ? "recv" : "send";
    const transport = direction === "send" ? this.peer._sendTransport : this.peer._recvTransport;
    if (!transport) throw new Error(`There is no ${direction} transport to restart.`);
    if (direction === "send") {
      const offer = await transport.pc.createOffer({ iceRestart: true });
      await transport.pc.setLocalDescription(offer);
      const { jsep } = await transport.handle.message({ request: "configure" }, { type: "offer", sdp: offer.sdp ?? "" });
      if (!jsep) throw new Error("The media gateway did not answer the ICE restart.");
      await transport.pc.setRemoteDescription(jsep);
    } else {
      const { jsep } = await transport.handle.message({ request: "configure", restart: true });
      if (!jsep) throw new Error("The media gateway did not offer an ICE restart.");
      await transport.answer(jsep);
    }
    return {
      restartRequestId: payload.restartRequestId,
      transportId: transport.id,
      iceParameters: iceParametersOf(transport.pc.localDescription),
    };
  }

  async dispose(): Promise<void> {
    if (this.disposed) return;
    this.disposed = true;
    for (const peer of this.peers.splice(0)) peer.remove();
    this.peer._sendTransport?.close();
    this.peer._recvTransport?.close();
    await this.context.publisherHandle.request({ request: "leave" }).catch(() => {});
    await this.context.session.destroy();
    this.removeAllListeners();
  }
}
