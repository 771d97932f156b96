// For tests of code that publishes through the real video client: a real `VideoCall` on a
// gateway session that answers in-process, over stand-ins of the web view's peer connections
// (jsdom has none). Media state is what the real client puts on the senders.
import type { JanusSession, PluginHandle } from "../janusSession";
import { VideoCall } from "../videoCall";
import type { VideoClientOptions } from "../VideoClient";

export class FakeSender {
  constructor(public track: MediaStreamTrack | null) {}
  async replaceTrack(track: MediaStreamTrack | null) {
    this.track = track;
  }
}

let descriptions = 0;
const description = (type: "offer" | "answer") => {
  descriptions += 1;
  return { type, sdp: `v=0\r\na=ice-ufrag:u${descriptions}\r\na=ice-pwd:p${descriptions}\r\n` };
};

export class FakePeerConnection extends EventTarget {
  static made: FakePeerConnection[] = [];
  connectionState: RTCPeerConnectionState = "new";
  localDescription: RTCSessionDescriptionInit | null = null;
  remoteDescription: RTCSessionDescriptionInit | null = null;
  readonly senders: FakeSender[] = [];
  private configuration: RTCConfiguration;

  constructor(configuration: RTCConfiguration = {}) {
    super();
    this.configuration = configuration;
    FakePeerConnection.made.push(this);
  }
  addTransceiver(trackOrKind: MediaStreamTrack | string) {
    const sender = new FakeSender(typeof trackOrKind === "string" ? null : trackOrKind);
    this.senders.push(sender);
    return { sender, mid: String(this.senders.length - 1) };
  }
  async createOffer() {
    return description("offer");
  }
  async createAnswer() {
    return description("answer");
  }
  async setLocalDescription(value: RTCSessionDescriptionInit) {
    this.localDescription = value;
  }
  async setRemoteDescription(value: RTCSessionDescriptionInit) {
    this.remoteDescription = value;
  }
  getConfiguration() {
    return this.configuration;
  }
  setConfiguration(configuration: RTCConfiguration) {
    this.configuration = configuration;
  }
  close() {
    this.connectionState = "closed";
  }
  // What ICE and DTLS would report.
  moveTo(state: RTCPeerConnectionState) {
    this.connectionState = state;
    this.dispatchEvent(new Event("connectionstatechange"));
  }
}

let handles = 100;

// Gateway requests held back by name until the test releases them.
type Holds = Map<string, Promise<void>>;

// The gateway side of one session: joins, publishing and ICE restarts answer at once, unless
// the test holds them; a held request fails when the session closes, as on a real gateway.
class LocalSession {
  readonly requests: Array<Record<string, unknown>> = [];
  private readonly closeListeners = new Set<(reason: string) => void>();
  closed = false;
  token = "";

  constructor(private readonly holds: Holds = new Map()) {}

  private async held(request: unknown) {
    const gate = typeof request === "string" ? this.holds.get(request) : undefined;
    if (!gate) return;
    this.holds.delete(request as string);
    await new Promise<void>((resolve, reject) => {
      const failed = () => reject(new Error("The media gateway connection closed."));
      if (this.closed) failed();
      this.closeListeners.add(failed);
      void gate.then(() => {
        this.closeListeners.delete(failed);
        resolve();
      });
    });
  }

  onClose(listener: (reason: string) => void) {
    this.closeListeners.add(listener);
    return () => this.closeListeners.delete(listener);
  }
  async attach() {
    return this.handle();
  }
  handle(): PluginHandle {
    const id = (handles += 1);
    const message = async (body: Record<string, unknown>, jsep?: RTCSessionDescriptionInit) => {
      if (this.closed) throw new Error("The media gateway connection closed.");
      this.requests.push(body);
      await this.held(body.request);
      if (body.request === "join") return { data: { id, publishers: [] }, jsep: undefined };
      if (jsep?.type === "offer") return { data: { configured: "ok" }, jsep: description("answer") };
      return { data: {}, jsep: body.restart ? description("offer") : undefined };
    };
    const request = async (body: Record<string, unknown>) => {
      this.requests.push(body);
      return {};
    };
    return { id, message, request, trickle() {}, async detach() {} } as unknown as PluginHandle;
  }
  async destroy() {
    this.close("The media session ended.");
  }
  // The gateway connection ends, whatever ended it.
  close(reason = "The media gateway connection closed.") {
    if (this.closed) return;
    this.closed = true;
    for (const listener of [...this.closeListeners]) listener(reason);
  }
}

export interface TestVideoClient {
  // The constructor the call screen and the meeting room are given in place of the script's.
  Client: new (options: VideoClientOptions) => {
    callSupported(): boolean;
    joinCall(callId: string, options: { joinUrl: string }): Promise<VideoCall>;
    dispose(): Promise<void>;
  };
  calls: VideoCall[];
  sessions: LocalSession[];
  // How the next joins go: answered, refused (the gateway is gone) or never answered.
  joins: "answer" | "refuse" | "hang";
  // Holds the next gateway request of that name ("publish", "configure" …) until the release.
  hold(request: string): () => void;
  // The peer connections the joined calls made, oldest first.
  connections(): FakePeerConnection[];
  // The senders of everything the joined calls publish.
  senders(kind: "audio" | "video"): FakeSender[];
  restore(): void;
}

export function testVideoClient(): TestVideoClient {
  const original = (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection;
  (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection = FakePeerConnection;
  FakePeerConnection.made = [];
  const calls: VideoCall[] = [];
  const sessions: LocalSession[] = [];
  const kit = { joins: "answer" as TestVideoClient["joins"] };
  const holds: Holds = new Map();
  class Client {
    private readonly own: VideoCall[] = [];
    constructor(private readonly options: VideoClientOptions) {}
    callSupported() {
      return true;
    }
    async joinCall(callId: string) {
      if (kit.joins === "refuse") throw new Error("The media gateway cannot be reached.");
      if (kit.joins === "hang") await new Promise(() => {});
      const session = new LocalSession(holds);
      sessions.push(session);
      const publisherHandle = session.handle();
      const { data } = await publisherHandle.message({ request: "join", ptype: "publisher" });
      const call = new VideoCall({
        callId,
        room: 1234,
        pin: "",
        userId: this.options.userId,
        displayName: this.options.displayName,
        session: session as unknown as JanusSession,
        publisherHandle,
        selfFeed: Number(data.id),
        iceServers: [],
        playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false },
        renewGatewayToken: async () => {},
        reauthorize: async () => ({}),
      });
      calls.push(call);
      this.own.push(call);
      return call;
    }
    async dispose() {
      await Promise.all(this.own.map((call) => call.dispose()));
    }
  }
  const parts: Omit<TestVideoClient, "joins"> = {
    Client,
    calls,
    sessions,
    hold: (request) => {
      let release = () => {};
      holds.set(request, new Promise<void>((resolve) => (release = resolve)));
      return release;
    },
    connections: () => FakePeerConnection.made,
    senders: (kind) =>
      FakePeerConnection.made
        .filter((pc) => pc.connectionState !== "closed")
        .flatMap((pc) => pc.senders)
        .filter((sender) => sender.track?.kind === kind),
    restore: () => {
      (globalThis as { RTCPeerConnection?: unknown }).RTCPeerConnection = original;
    },
  };
  return Object.assign(kit, parts);
}
