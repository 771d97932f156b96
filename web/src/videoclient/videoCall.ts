import { Emitter } from "./emitter";
import type { JanusSession, PluginHandle } from "./janusSession";
import { MediaTransport, iceParametersOf } from "./transports";

export interface PlayerOptions {
  autoPlay: boolean;
  muted: boolean;
  dontEmitPlayer: boolean;
}

// A remote stream of a peer ("main" or "screen"), shown by attaching it to a video element.
export class Player {
  readonly stream = new MediaStream();
  readonly id: string;
  readonly appData: { streamName: string; mediaSource: string };

  constructor(
    readonly streamName: string,
    feed: string,
    private readonly options: PlayerOptions,
  ) {
    this.id = `${feed}-${streamName}`;
    this.appData = { streamName, mediaSource: streamName === "screen" ? "screen" : "camera" };
  }

  attachTo(element: HTMLVideoElement): void {
    element.srcObject = this.stream;
    element.muted = this.options.muted;
    if (this.options.autoPlay) void element.play().catch(() => {});
  }
}

// A remote participant: the publisher feeds of one user in the room, one player per feed.
export class Peer extends Emitter {
  readonly players: Player[] = [];
  readonly appData: { membershipId: string; displayName: string };

  constructor(
    readonly id: string,
    readonly userId: string,
    readonly displayName: string,
  ) {
    super();
    this.appData = { membershipId: userId, displayName };
  }

  addTrack(feed: string, streamName: string, track: MediaStreamTrack, options: PlayerOptions): void {
    let player = this.players.find((candidate) => candidate.streamName === streamName);
    const added = !player;
    if (!player) {
      player = new Player(streamName, feed, options);
      this.players.push(player);
    }
    if (!player.stream.getTracks().includes(track)) player.stream.addTrack(track);
    if (added && !options.dontEmitPlayer) this.emit("playerAdded", { player, streamName });
  }

  removePlayer(streamName: string): void {
    const index = this.players.findIndex((player) => player.streamName === streamName);
    if (index < 0) return;
    const [player] = this.players.splice(index, 1);
    this.emit("playerRemoved", { player, streamName });
  }

  remove(): void {
    for (const player of [...this.players]) this.removePlayer(player.streamName);
    this.removeAllListeners();
  }
}

interface Publisher {
  id: number;
  display?: string;
}

// What a publisher's display carries: the user, the name and which of the user's streams it is.
export interface FeedIdentity {
  userId: string;
  displayName: string;
  stream: string;
}

export function feedDisplay(identity: FeedIdentity): string {
  return JSON.stringify(identity);
}

export function readFeedDisplay(display: string | undefined, feed: string): FeedIdentity {
  try {
    const value = JSON.parse(display ?? "") as Partial<FeedIdentity>;
    if (value && typeof value.userId === "string") {
      return {
        userId: value.userId,
        displayName: typeof value.displayName === "string" ? value.displayName : "",
        stream: value.stream === "screen" ? "screen" : "main",
      };
    }
  } catch {
    // A plain display is the user id of another client.
  }
  return { userId: display || feed, displayName: display ?? "", stream: "main" };
}

export interface CallContext {
  callId: string;
  room: number;
  // The room's PIN, which every join of the room names.
  pin: string;
  userId: string;
  displayName: string;
  session: JanusSession;
  publisherHandle: PluginHandle;
  selfFeed: number;
  iceServers: RTCIceServer[];
  playerOptions: PlayerOptions;
  renewGatewayToken: () => Promise<void>;
  reauthorize: (token: string) => Promise<unknown>;
}

type StreamSpec = Record<string, { streamProvider: { source: MediaStream } }>;

// One published stream: its peer connection and the sender of each kind, whose track can be
// replaced without a new negotiation.
interface Publication {
  handle: PluginHandle;
  transport: MediaTransport;
  senders: Partial<Record<"audio" | "video", RTCRtpSender>>;
}

type Aggregate = "connected" | "connecting" | "disconnected" | "failed" | "closed";

// A joined call: the local publishers ("main" and, while sharing, "screen") and one
// subscription to every other publisher of the room (receive transport).
export class VideoCall extends Emitter {
  readonly peers: Peer[] = [];
  readonly pvcCall = this;
  readonly call: { turn: Record<string, unknown> };
  readonly peer: { _sendTransport?: MediaTransport; _recvTransport?: MediaTransport } = {};
  private readonly streams = new Map<string, StreamSpec>();
  // Kinds of a stream that were switched off with `enable…(name, false)`: their sender sends nothing.
  private readonly withheld = new Set<string>();
  private readonly publications = new Map<string, Publication>();
  private readonly ownFeeds = new Set<number>();
  private publishing: Promise<unknown> = Promise.resolve();
  private subscriberHandle: PluginHandle | null = null;
  private subscribing: Promise<void> = Promise.resolve();
  private readonly feedOfMid = new Map<string, string>();
  private readonly feeds = new Map<string, { peer: Peer; streamName: string }>();
  // Transports count towards the connection state once they first connected, or once they
  // failed without ever connecting (blocked UDP, an unreachable gateway).
  private readonly watched = new Set<RTCPeerConnection>();
  private lastState: Aggregate | null = null;
  private disposed = false;

  constructor(private readonly context: CallContext) {
    super();
    this.call = { turn: { servers: context.iceServers } };
    this.ownFeeds.add(context.selfFeed);
    context.session.onClose(() => {
      if (!this.disposed) this.emit("callClosed", {});
    });
  }

  // ---- publishing

  setStream(name: string, spec: StreamSpec): void {
    this.streams.set(name, spec);
  }

  // The stream set under this name, which `close` withdraws from the room.
  getStream(name: string): { close: () => Promise<void> } | undefined {
    if (!this.streams.has(name)) return undefined;
    return { close: () => this.closeStream(name) };
  }

  enableAudio(name: string, on: boolean): Promise<void> {
    return this.enable(name, "audio", on);
  }

  enableVideo(name: string, on: boolean): Promise<void> {
    return this.enable(name, "video", on);
  }

  disableVideo(name: string): Promise<void> {
    return this.closeStream(name);
  }

  private serially<T>(step: () => Promise<T>): Promise<T> {
    const next = this.publishing.then(step, step);
    this.publishing = next.catch(() => {});
    return next;
  }

  // Sends (or stops sending) the kind of a stream. What goes out is what the tracks say: a
  // track the user switched off (`enabled` false) stays off, so a muted microphone is never
  // unmuted by publishing.
  private async enable(name: string, kind: "audio" | "video", on: boolean): Promise<void> {
    const source = this.streams.get(name)?.[kind]?.streamProvider.source;
    if (!source) throw new Error(`No ${kind} source was set for stream ${name}.`);
    if (on) this.withheld.delete(`${name}:${kind}`);
    else this.withheld.add(`${name}:${kind}`);
    if (on || this.publications.has(name)) await this.serially(() => this.publish(name));
  }

  private trackOf(name: string, kind: "audio" | "video"): { track: MediaStreamTrack; source: MediaStream } | null {
    if (this.withheld.has(`${name}:${kind}`)) return null;
    const source = this.streams.get(name)?.[kind]?.streamProvider.source;
    const track = source?.getTracks().find((candidate) => candidate.kind === kind);
    return source && track ? { track, source } : null;
  }

  private async publish(name: string): Promise<void> {
    if (this.disposed) throw new Error("The call has ended.");
    const existing = this.publications.get(name);
    if (existing) {
      for (const kind of ["audio", "video"] as const) {
        const wanted = this.trackOf(name, kind)?.track ?? null;
        const sender = existing.senders[kind];
        if (sender && sender.track !== wanted) await sender.replaceTrack(wanted);
      }
      return;
    }
    const handle = name === "main" ? this.context.publisherHandle : await this.joinExtraPublisher(name);
    const transport = new MediaTransport("send", handle, this.context.iceServers);
    // "main" carries both kinds from the start, so a later camera or microphone only swaps
    // the sender's track; a screen share is video only.
    const kinds = name === "main" ? (["audio", "video"] as const) : (["video"] as const);
    const senders: Publication["senders"] = {};
    for (const kind of kinds) {
      const found = this.trackOf(name, kind);
      const transceiver = transport.pc.addTransceiver(found?.track ?? kind, {
        direction: "sendonly",
        streams: found ? [found.source] : [],
      });
      senders[kind] = transceiver.sender;
    }
    this.watch(transport.pc);
    const publication: Publication = { handle, transport, senders };
    this.publications.set(name, publication);
    if (name === "main") this.peer._sendTransport = transport;
    try {
      const offer = await transport.pc.createOffer();
      await transport.pc.setLocalDescription(offer);
      const { jsep } = await handle.message({ request: "publish" }, { type: "offer", sdp: offer.sdp ?? "" });
      if (!jsep) throw new Error("The media gateway did not answer the published stream.");
      await transport.pc.setRemoteDescription(jsep);
    } catch (failure) {
      await this.withdraw(name).catch(() => {});
      throw failure;
    }
  }

  private pinOf(): { pin?: string } {
    return this.context.pin ? { pin: this.context.pin } : {};
  }

  // A second publisher of the same user in the room, for a stream beside "main".
  private async joinExtraPublisher(name: string): Promise<PluginHandle> {
    const handle = await this.context.session.attach(() => {});
    try {
      const { data } = await handle.message({
        request: "join",
        ptype: "publisher",
        room: this.context.room,
        ...this.pinOf(),
        display: feedDisplay({ userId: this.context.userId, displayName: this.context.displayName, stream: name }),
      });
      this.ownFeeds.add(Number(data.id));
      return handle;
    } catch (failure) {
      await handle.detach();
      throw failure;
    }
  }

  private closeStream(name: string): Promise<void> {
    this.streams.delete(name);
    this.withheld.delete(`${name}:audio`);
    this.withheld.delete(`${name}:video`);
    return this.serially(() => this.withdraw(name));
  }

  private async withdraw(name: string): Promise<void> {
    const publication = this.publications.get(name);
    if (!publication) return;
    if (name === "main") {
      // The feed stays in the room; it just sends nothing until a new stream is set.
      for (const sender of Object.values(publication.senders)) await sender?.replaceTrack(null);
      return;
    }
    this.publications.delete(name);
    this.watched.delete(publication.transport.pc);
    publication.transport.close();
    await publication.handle.request({ request: "leave" }).catch(() => {});
    await publication.handle.detach();
  }

  // ---- connection state

  private watch(pc: RTCPeerConnection) {
    pc.addEventListener("connectionstatechange", () => {
      if (pc.connectionState === "connected" || pc.connectionState === "failed") this.watched.add(pc);
      this.reportState();
    });
  }

  private reportState() {
    if (this.disposed) return;
    const states = [...this.watched].map((pc) => pc.connectionState);
    const state: Aggregate = states.includes("failed")
      ? "failed"
      : states.includes("disconnected")
        ? "disconnected"
        : states.includes("closed")
          ? "closed"
          : states.every((candidate) => candidate === "connected")
            ? "connected"
            : "connecting";
    if (state === this.lastState || this.watched.size === 0) return;
    this.lastState = state;
    this.emit("transportStateChange", { state });
    this.emit("isConnected", { isConnected: state === "connected" });
  }

  // ---- the room's other publishers

  handlePublisherEvent(data: Record<string, unknown>): void {
    const publishers = Array.isArray(data.publishers) ? (data.publishers as Publisher[]) : [];
    for (const publisher of publishers) {
      if (!this.ownFeeds.has(publisher.id)) this.subscribe(publisher);
    }
    const gone = data.unpublished ?? data.leaving;
    if (typeof gone === "number" && !this.ownFeeds.has(gone)) this.removeFeed(String(gone));
  }

  private subscribe(publisher: Publisher): void {
    const feed = String(publisher.id);
    if (this.feeds.has(feed) || this.disposed) return;
    const identity = readFeedDisplay(publisher.display, feed);
    // Another screen publisher of this very user is one of ours from an earlier join.
    if (identity.userId === this.context.userId && identity.stream !== "main") return;
    // A newer feed of the same user and stream (a rejoin on a new session) replaces the old
    // one, which may not have left yet: the player is not fed by both.
    for (const [known, entry] of [...this.feeds]) {
      if (entry.peer.userId === identity.userId && entry.streamName === identity.stream) this.removeFeed(known);
    }
    let peer = this.peers.find((candidate) => candidate.userId === identity.userId);
    if (!peer) {
      peer = new Peer(identity.userId, identity.userId, identity.displayName);
      this.peers.push(peer);
      this.emit("peerAdded", { peer });
    }
    this.feeds.set(feed, { peer, streamName: identity.stream });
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
      this.watch(transport.pc);
      transport.pc.addEventListener("track", (event) => this.onTrack(event));
      const { data, jsep } = await handle.message({
        request: "join",
        ptype: "subscriber",
        room: this.context.room,
        ...this.pinOf(),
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
    const feed = this.feedOfMid.get(event.transceiver?.mid ?? "") ?? "";
    const entry = this.feeds.get(feed);
    entry?.peer.addTrack(feed, entry.streamName, event.track, this.context.playerOptions);
  }

  private removeFeed(feed: string) {
    const entry = this.feeds.get(feed);
    if (!entry) return;
    this.feeds.delete(feed);
    const { peer, streamName } = entry;
    if ([...this.feeds.values()].some((other) => other.peer === peer)) {
      peer.removePlayer(streamName);
      return;
    }
    const index = this.peers.indexOf(peer);
    if (index >= 0) this.peers.splice(index, 1);
    peer.remove();
    this.emit("peerRemoved", { peer });
  }

  // ---- requests of the call component

  async _request(name: string, payload: Record<string, unknown> = {}): Promise<unknown> {
    if (name === "JWT") {
      if (typeof payload.token !== "string" || payload.token === "") return this.context.renewGatewayToken();
      return this.context.reauthorize(payload.token);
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
    for (const [name, publication] of this.publications) {
      publication.transport.close();
      if (name !== "main") await publication.handle.request({ request: "leave" }).catch(() => {});
    }
    this.publications.clear();
    this.peer._recvTransport?.close();
    await this.context.publisherHandle.request({ request: "leave" }).catch(() => {});
    await this.context.session.destroy();
    this.removeAllListeners();
  }
}
