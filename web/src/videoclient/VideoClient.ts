import { JanusSession } from "./janusSession";
import { VideoCall, feedDisplay } from "./videoCall";
import type { PlayerOptions } from "./videoCall";

export interface VideoClientOptions {
  userId: string;
  displayName: string;
  backendEndpoints: string[];
  token: () => Promise<string>;
  playerOptions?: Partial<PlayerOptions>;
}

interface JoinReply {
  gatewayUrl: string;
  room: number;
  pin: string;
  gatewayToken: string;
  gatewayTokenExpiresAtUtc: string;
  iceServers: RTCIceServer[];
}

const RENEW_SHARE = 0.8;

async function postJson(url: string, token: string): Promise<Record<string, unknown>> {
  const response = await fetch(url, {
    method: "POST",
    headers: { Accept: "application/json", "Content-Type": "application/json", Authorization: `Bearer ${token}` },
    body: "{}",
    // A redirect would take the token along to wherever it points.
    redirect: "error",
  });
  let data: unknown = null;
  try {
    data = await response.json();
  } catch {
    data = null;
  }
  if (!response.ok) {
    const detail = (data as { detail?: unknown } | null)?.detail;
    throw new Error(`The media service refused the call (status ${response.status})${typeof detail === "string" ? `: ${detail}` : ""}`);
  }
  return typeof data === "object" && data !== null ? (data as Record<string, unknown>) : {};
}

// The video client the call and meeting screens use: joins a call's room on a Janus gateway
// that the media service hands out, publishes the local stream and subscribes to the others.
export class VideoClient {
  private readonly options: VideoClientOptions;
  private readonly calls = new Set<VideoCall>();
  private disposed = false;

  constructor(options: VideoClientOptions) {
    if (!options || typeof options.token !== "function") throw new TypeError("VideoClient needs a token function.");
    this.options = options;
  }

  callSupported(): boolean {
    return typeof RTCPeerConnection === "function" && typeof WebSocket === "function";
  }

  // The hosts of the configured backend endpoints, the only ones that receive a token, and
  // only over TLS.
  private endpointHosts(): Set<string> {
    const hosts = new Set<string>();
    for (const endpoint of this.options.backendEndpoints) {
      try {
        const base = new URL(endpoint);
        if (base.protocol === "https:" && base.username === "" && base.password === "") hosts.add(base.host);
      } catch {
        // Not an address: it names no host.
      }
    }
    return hosts;
  }

  private allowed(url: URL, scheme: "https:" | "wss:"): boolean {
    return url.protocol === scheme && url.username === "" && url.password === "" && this.endpointHosts().has(url.host);
  }

  // A media service address the token may go to: https on an endpoint host.
  private serviceUrl(url: string, what: string): string {
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw new Error(`The ${what} address is not valid.`);
    }
    if (!this.allowed(parsed, "https:")) throw new Error(`The ${what} address ${parsed.origin} is not one of the call's endpoints.`);
    return parsed.toString();
  }

  private readJoin(reply: Record<string, unknown>): JoinReply {
    const url = typeof reply.gatewayUrl === "string" ? reply.gatewayUrl : "";
    let parsed: URL;
    try {
      parsed = new URL(url);
    } catch {
      throw new Error("The media service named no valid media gateway.");
    }
    if (!this.allowed(parsed, "wss:")) throw new Error(`The media gateway ${parsed.host} is not one of the call's endpoints.`);
    const room = Number(reply.room);
    const gatewayToken = typeof reply.gatewayToken === "string" ? reply.gatewayToken : "";
    if (!Number.isSafeInteger(room) || gatewayToken === "") throw new Error("The media service returned an invalid room.");
    return {
      gatewayUrl: parsed.toString(),
      room,
      pin: typeof reply.pin === "string" ? reply.pin : "",
      gatewayToken,
      gatewayTokenExpiresAtUtc: typeof reply.gatewayTokenExpiresAtUtc === "string" ? reply.gatewayTokenExpiresAtUtc : "",
      iceServers: Array.isArray(reply.iceServers) ? (reply.iceServers as RTCIceServer[]) : [],
    };
  }

  async joinCall(callId: string, { joinUrl }: { joinUrl: string }): Promise<VideoCall> {
    if (this.disposed) throw new Error("The video client was disposed.");
    const checkedJoin = this.serviceUrl(joinUrl, "join");
    const gatewayBase = this.serviceUrl(this.options.backendEndpoints[0] ?? "", "media gateway").replace(/\/+$/, "");
    const join = this.readJoin(await postJson(checkedJoin, await this.options.token()));
    if (this.disposed) throw new Error("The video client was disposed.");
    const session = await JanusSession.open(join.gatewayUrl, join.gatewayToken);
    let call: VideoCall | null = null;
    let renewTimer: ReturnType<typeof setTimeout> | null = null;
    // Set once the call is left (or never joined): a renewal still on its way ends there.
    let ended = false;
    const endedError = () => new Error("The call has ended.");
    const schedule = (expiresAtUtc: string) => {
      if (renewTimer !== null) clearTimeout(renewTimer);
      renewTimer = null;
      const left = Date.parse(expiresAtUtc) - Date.now();
      if (ended || !Number.isFinite(left)) return;
      renewTimer = setTimeout(() => void renew().catch(() => {}), Math.max(1_000, left * RENEW_SHARE));
    };
    const callPath = `${gatewayBase}/v1/video-sdk/calls/${encodeURIComponent(callId)}`;
    const renew = async (token?: string) => {
      if (ended) throw endedError();
      const reply = await postJson(`${callPath}/gateway-token`, token ?? (await this.options.token()));
      if (ended) throw endedError();
      if (typeof reply.gatewayToken !== "string" || reply.gatewayToken === "") {
        throw new Error("The media service returned no gateway token.");
      }
      session.token = reply.gatewayToken;
      schedule(typeof reply.gatewayTokenExpiresAtUtc === "string" ? reply.gatewayTokenExpiresAtUtc : "");
    };
    // A new media authority for the live session: the gateway token follows it, and the
    // service confirms which room and expiry the session now holds.
    const reauthorize = async (token: string) => {
      await renew(token);
      const confirmed = await postJson(`${callPath}/gateway-authorization/refresh`, token);
      if (ended) throw endedError();
      return confirmed;
    };
    const end = () => {
      ended = true;
      if (renewTimer !== null) clearTimeout(renewTimer);
      renewTimer = null;
    };
    // A closed gateway session takes no more tokens.
    session.onClose(end);
    try {
      const publisherHandle = await session.attach((event) => {
        const data = (event.plugindata as { data?: Record<string, unknown> } | undefined)?.data;
        if (data && call) call.handlePublisherEvent(data);
      });
      const { data } = await publisherHandle.message({
        request: "join",
        ptype: "publisher",
        room: join.room,
        ...(join.pin ? { pin: join.pin } : {}),
        display: feedDisplay({ userId: this.options.userId, displayName: this.options.displayName, stream: "main" }),
      });
      call = new VideoCall({
        callId,
        room: join.room,
        pin: join.pin,
        userId: this.options.userId,
        displayName: this.options.displayName,
        session,
        publisherHandle,
        selfFeed: Number(data.id),
        iceServers: join.iceServers,
        playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false, ...this.options.playerOptions },
        renewGatewayToken: () => renew(),
        reauthorize,
      });
      const joined = call;
      const dispose = joined.dispose.bind(joined);
      joined.dispose = async () => {
        end();
        this.calls.delete(joined);
        await dispose();
      };
      // The client was disposed while the join ran: the call is not handed out.
      if (this.disposed) throw new Error("The video client was disposed.");
      this.calls.add(joined);
      schedule(join.gatewayTokenExpiresAtUtc);
      joined.handlePublisherEvent(data);
      return joined;
    } catch (failure) {
      end();
      if (call) await call.dispose().catch(() => {});
      await session.destroy();
      throw failure;
    }
  }

  async dispose(): Promise<void> {
    this.disposed = true;
    await Promise.allSettled([...this.calls].map((call) => call.dispose()));
  }
}
