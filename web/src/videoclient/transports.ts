import type { PluginHandle } from "./janusSession";

export interface IceParameters {
  usernameFragment: string;
  password: string;
}

export function iceParametersOf(description: RTCSessionDescription | null): IceParameters {
  const sdp = description?.sdp ?? "";
  return {
    usernameFragment: /a=ice-ufrag:(\S+)/.exec(sdp)?.[1] ?? "",
    password: /a=ice-pwd:(\S+)/.exec(sdp)?.[1] ?? "",
  };
}

// One peer connection to the gateway: the publisher's (send) or the subscriber's (recv).
export class MediaTransport {
  readonly pc: RTCPeerConnection;

  constructor(
    readonly direction: "send" | "recv",
    readonly handle: PluginHandle,
    iceServers: RTCIceServer[],
  ) {
    this.pc = new RTCPeerConnection({ iceServers });
    this.pc.addEventListener("icecandidate", (event) => handle.trickle(event.candidate));
  }

  get id(): string {
    return `${this.direction}-${this.handle.id}`;
  }

  updateIceServers({ iceServers }: { iceServers: unknown[] }): void {
    this.pc.setConfiguration({ ...this.pc.getConfiguration(), iceServers: iceServers as RTCIceServer[] });
  }

  // The restart already ran through the gateway; the parameters must be the ones now in use.
  restartIce({ iceParameters }: { iceParameters: IceParameters }): void {
    const current = iceParametersOf(this.pc.localDescription);
    if (current.usernameFragment !== iceParameters.usernameFragment || current.password !== iceParameters.password) {
      throw new Error("The ICE parameters do not belong to this transport.");
    }
  }

  // Answers an offer of the gateway and starts (or resumes) the subscription with the answer.
  async answer(offer: RTCSessionDescriptionInit): Promise<void> {
    await this.pc.setRemoteDescription(offer);
    const answer = await this.pc.createAnswer();
    await this.pc.setLocalDescription(answer);
    await this.handle.message({ request: "start" }, { type: "answer", sdp: answer.sdp ?? "" });
  }

  close(): void {
    this.pc.close();
  }
}
