import { io } from "socket.io-client";
import type { Socket } from "socket.io-client";

import { CallControlClient, callControlUrl, callPath, jsonRequest } from "./callControlClient";
import { CallControlTokenLease } from "./callControlTokenLease";
import {
  callErrorText,
  currentCallState,
  isLiveCallState,
  isRingingCallState,
  isTerminalCallState,
  readCallRecord,
} from "./callRecords";
import type { CallRecord, CallRuntimeConfig, JsonObject } from "./callRecords";
import { publishLocalStream } from "./callPublishing";
import { restartTransports, rotateGatewayAuthorization } from "./gatewayRotation";
import { MediaRecovery } from "./mediaRecovery";
import { MediaTokenLease } from "./mediaTokenLease";
import type { MediaAuthority } from "./mediaTokenLease";
import { attachRemote } from "./remoteAttachment";
import { checkedServiceUrl } from "./serviceHosts";
import { TaskScope } from "../../shared/async/taskScope";
import { loadVideoSdk } from "../../shared/media/videoSdkLoader";
import type { JoinedCall, VideoClientConstructor, VideoClientInstance } from "../../shared/media/videoSdkLoader";

export const START_FAILED = "Der Anruf konnte nicht gestartet werden.";
export const STATE_CHANGE_FAILED = "Der Anrufstatus konnte nicht geändert werden.";
export const AUTHORIZATION_EXPIRED = "Die Anrufberechtigung ist abgelaufen.";
export const MEDIA_CONNECTION_LOST = "Die Anrufverbindung wurde unterbrochen.";
const BILLING_FALLBACK = "Die Abrechnung konnte vorübergehend nicht bestätigt werden.";
const HEARTBEAT_MS = 15_000;
const NETWORK_RETRY_MS = [0, 500, 1_500];

export type BusyAction = "invite" | "accept" | "media" | "decline" | "end" | null;

export interface CallView {
  record: CallRecord | null;
  state: string;
  socketConnected: boolean;
  participants: number;
  error: string;
  billingWarning: string;
  busy: BusyAction;
  sdkLoaded: boolean;
  mediaLive: boolean;
  mediaConnected: boolean;
  // The media is connected but a transport or the gateway session is down and being recovered.
  mediaReconnecting: boolean;
  microphoneOn: boolean;
  cameraOn: boolean;
  preferredVideoCodec: string;
}

export interface CallControllerOptions {
  config: CallRuntimeConfig;
  onOfferAction: (action: string) => Promise<JsonObject | undefined>;
  // Socket factory, replaceable in tests.
  connectSocket?: (url: string, options: { path: string; token: string }) => Socket;
  loadSdk?: () => Promise<VideoClientConstructor>;
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
  // How long the media may be down before the call ends.
  reconnectLimitMs?: number;
}

const initialViews = new WeakMap<CallRuntimeConfig, CallView>();

// The view before the controller runs; one object per configuration, as a store snapshot must be.
export function initialView(config: CallRuntimeConfig): CallView {
  let view = initialViews.get(config);
  if (!view) {
    view = {
      record: null,
      state: "",
      socketConnected: false,
      participants: 0,
      error: "",
      billingWarning: "",
      busy: null,
      sdkLoaded: false,
      mediaLive: false,
      mediaConnected: false,
      mediaReconnecting: false,
      microphoneOn: true,
      cameraOn: config.capabilities.video,
      preferredVideoCodec: "",
    };
    initialViews.set(config, view);
  }
  return view;
}

const defaultSocket = (url: string, { path, token }: { path: string; token: string }) =>
  io(url, { path, auth: { token }, transports: ["websocket", "polling"], autoConnect: false });

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// One one-to-one call: call control with its socket and token lease, and the media session
// over the video client. Runs on the page's one thread; flags order overlapping operations.
export class CallController {
  readonly config: CallRuntimeConfig;
  private readonly rest: CallControlClient;
  private view: CallView;
  private readonly listeners = new Set<() => void>();
  private stopped = false;
  private tearingDown: Promise<void> | null = null;
  private autoAccepted = false;
  private endedCallId: string | null = null;
  private socket: Socket | null = null;
  private socketOpening: Promise<Socket> | null = null;
  private heartbeat: ReturnType<typeof setInterval> | null = null;
  private lease: CallControlTokenLease | null = null;
  // Media
  private sdk: VideoClientConstructor | null = null;
  private client: VideoClientInstance | null = null;
  private joined: JoinedCall | null = null;
  private bootstrap: JsonObject | null = null;
  private newestAuthority: MediaAuthority | null = null;
  private rotation: Promise<void> | null = null;
  private lastRotatedToken = "";
  private mediaLease: MediaTokenLease | null = null;
  private localStream: MediaStream | null = null;
  private detachRemote: (() => void) | null = null;
  // Starts of the media session under way; a tear-down begins a new one, which abandons them.
  private mediaRuns = new TaskScope("media");
  private recovery: MediaRecovery | null = null;
  private networkRefreshing = false;
  // Work of this controller applies only while its screen is there.
  private readonly life = new TaskScope("call");
  localVideo: HTMLVideoElement | null = null;
  remoteVideo: HTMLVideoElement | null = null;

  constructor(private readonly options: CallControllerOptions) {
    this.config = { ...options.config, callControl: { ...options.config.callControl } };
    this.rest = new CallControlClient(this.config, () => this.config.callControl.token);
    this.view = initialView(this.config);
  }

  // ---- view

  get snapshot(): CallView {
    return this.view;
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private update(change: Partial<CallView>) {
    this.view = { ...this.view, ...change };
    if ("record" in change) this.view.state = currentCallState(this.view.record);
    this.listeners.forEach((listener) => listener());
    if ("record" in change) this.afterRecord();
  }

  private setRecord(record: CallRecord) {
    this.update({ record });
  }

  private afterRecord() {
    const state = this.view.state;
    if (isTerminalCallState(state)) {
      this.stopped = true;
      this.stopHeartbeat();
      this.lease?.dispose();
      this.tearDownMedia().catch(() => {});
      return;
    }
    const control = this.config.callControl;
    if (
      !this.autoAccepted &&
      this.config.role.toLowerCase() === "producer" &&
      !control.isInitiator &&
      control.autoAcceptOnBoot &&
      this.view.busy === null &&
      !this.view.mediaConnected &&
      isRingingCallState(state)
    ) {
      this.autoAccepted = true;
      void this.accept();
    }
  }

  // ---- call control

  private participantIdentity() {
    const record = this.view.record;
    return {
      callId: record?.callId || this.config.callId,
      roomId: record?.roomId || this.config.roomId,
      participantId: this.config.participant.id,
      participantType: this.config.participant.type,
    };
  }

  private async createRecord(): Promise<CallRecord> {
    const record = await this.rest.createCall();
    if (this.disposed) {
      // The screen went while the call was made: nobody will end it but this.
      this.endAbandoned(record);
      throw new Disposed();
    }
    if (!this.view.record) this.setRecord(record);
    return this.view.record ?? record;
  }

  private endAbandoned(record: CallRecord) {
    if (isTerminalCallState(currentCallState(record)) || this.endedCallId === record.callId) return;
    this.endedCallId = record.callId;
    this.rest.action(record.callId, "end").catch(() => {});
  }

  // Throws once the screen is gone, so no later step of a start, ring or accept runs.
  private alive(): void {
    if (this.disposed) throw new Disposed();
  }

  private callId(): string {
    return this.view.record?.callId || this.config.callId;
  }

  private openSocket(): Promise<Socket> {
    if (this.socket) return Promise.resolve(this.socket);
    if (!this.socketOpening) {
      this.socketOpening = this.connect().finally(() => {
        this.socketOpening = null;
      });
    }
    return this.socketOpening;
  }

  private async connect(): Promise<Socket> {
    this.alive();
    if (!this.lease) {
      this.lease = new CallControlTokenLease({
        token: this.config.callControl.token,
        identity: this.participantIdentity(),
        refresh: (bearer, body) =>
          jsonRequest({
            method: "POST",
            url: callControlUrl(this.config.callControl.baseUrl, "/v1/call-control/auth/refresh"),
            token: bearer,
            body: JSON.stringify(body),
          }),
        onToken: (token) => this.onControlToken(token),
        onExpired: () => void this.tearDownWithMessage(AUTHORIZATION_EXPIRED),
      });
    }
    const token = await this.lease.getTokenValue();
    this.alive();
    const base = checkedServiceUrl(this.config.callControl.baseUrl);
    const make = this.options.connectSocket ?? defaultSocket;
    const socket = make(new URL(base).origin, { path: this.config.callControl.socketPath || "/socket.io", token });
    this.socket = socket;
    socket.on("connect", () => {
      if (this.stopped) {
        socket.disconnect();
        return;
      }
      this.update({ socketConnected: true });
      socket.emit("call:subscribe", { callId: this.callId() });
      this.stopHeartbeat();
      this.heartbeat = setInterval(() => socket.emit("call:heartbeat", { callId: this.callId() }), HEARTBEAT_MS);
    });
    socket.on("disconnect", () => {
      this.update({ socketConnected: false });
      this.stopHeartbeat();
    });
    socket.on("call:state", (payload: unknown) => {
      this.view.billingWarning = "";
      this.setRecord(readCallRecord(payload));
    });
    for (const event of ["call:invited", "call:accepted", "call:rejected", "call:ended"]) {
      socket.on(event, (payload: unknown) => this.setRecord(readCallRecord(payload)));
    }
    for (const event of ["call:peer-online", "call:peer-offline"]) {
      socket.on(event, (payload: { participants?: unknown } | undefined) => {
        this.update({ participants: Array.isArray(payload?.participants) ? payload.participants.length : 0 });
      });
    }
    socket.on("call:error", (payload: unknown) => this.update({ error: callErrorText(payload, START_FAILED) }));
    socket.on("call:billing-error", (payload: unknown) =>
      this.update({ billingWarning: callErrorText(payload, BILLING_FALLBACK) }),
    );
    socket.connect();
    return socket;
  }

  private onControlToken(token: string) {
    this.config.callControl.token = token;
    const socket = this.socket;
    if (socket) {
      socket.auth = { token };
      if (socket.connected) socket.disconnect();
      socket.connect();
    }
    if (this.view.mediaLive) this.mediaLease?.getToken(true).catch(() => {});
  }

  private stopHeartbeat() {
    if (this.heartbeat !== null) clearInterval(this.heartbeat);
    this.heartbeat = null;
  }

  async start(): Promise<void> {
    this.stopped = false;
    try {
      await this.loadSdk();
      this.alive();
      const record = await this.createRecord();
      await this.openSocket();
      this.alive();
      const control = this.config.callControl;
      if (control.isInitiator && control.autoStart && record.state === "created") await this.ring();
    } catch (failure) {
      if (!this.disposed) this.update({ error: callErrorText(failure, START_FAILED) });
    }
  }

  private get disposed(): boolean {
    return this.life.currentKey === null;
  }

  private async loadSdk(): Promise<VideoClientConstructor> {
    if (!this.sdk) {
      this.sdk = await (this.options.loadSdk ?? loadVideoSdk)();
      this.update({ sdkLoaded: true });
    }
    return this.sdk;
  }

  private async action(busy: BusyAction, fallback: string, work: () => Promise<void>) {
    if (this.disposed) return;
    this.update({ busy, error: "" });
    try {
      await work();
    } catch (failure) {
      if (!this.disposed) this.update({ error: callErrorText(failure, fallback) });
    } finally {
      if (!this.disposed) this.update({ busy: null });
    }
  }

  ring(): Promise<void> {
    return this.action("invite", START_FAILED, async () => {
      const record = await this.createRecord();
      await this.openSocket();
      this.alive();
      this.setRecord(await this.rest.action(record.callId, "invite"));
    });
  }

  accept(): Promise<void> {
    return this.action("accept", STATE_CHANGE_FAILED, async () => {
      const record = await this.createRecord();
      await this.openSocket();
      this.alive();
      await this.options.onOfferAction("accept");
      this.alive();
      this.setRecord(await this.rest.action(record.callId, "accept"));
    });
  }

  // "decline" only for a call that still rings and was never accepted.
  endAction(): "decline" | "end" {
    const record = this.view.record;
    const declining =
      isRingingCallState(this.view.state) &&
      !this.view.mediaConnected &&
      !record?.acceptedAtUtc &&
      !this.config.callControl.autoAcceptOnBoot;
    return declining ? "decline" : "end";
  }

  async end(): Promise<void> {
    const action = this.endAction();
    this.update({ busy: action, error: "" });
    this.stopped = true;
    this.stopHeartbeat();
    const media = this.tearDownMedia();
    const record = this.view.record;
    let control: Promise<unknown> = Promise.resolve();
    if (record) {
      if (action === "end") {
        control = this.endOnce(false);
      } else {
        control = this.rest.action(record.callId, "reject").then(
          (reply) => this.setRecord(reply),
          () => {},
        );
      }
    }
    const offer = this.options.onOfferAction(action).catch((failure: unknown) => {
      this.update({ error: callErrorText(failure, STATE_CHANGE_FAILED) });
    });
    await Promise.allSettled([media, control, offer]);
    this.update({ busy: null });
  }

  // At most one end per call id, whatever asks for it.
  endOnce(leavingPage: boolean): Promise<void> {
    const record = this.view.record;
    if (!record || isTerminalCallState(this.view.state) || this.endedCallId === record.callId) return Promise.resolve();
    this.endedCallId = record.callId;
    this.socket?.emit("call:end", { callId: record.callId });
    if (leavingPage) {
      this.rest.endKeepAlive(record.callId);
      return Promise.resolve();
    }
    return this.rest.action(record.callId, "end").then(
      (reply) => this.setRecord(reply),
      () => {},
    );
  }

  tearDownWithMessage(message: string): Promise<void> {
    if (!this.tearingDown) {
      this.tearingDown = (async () => {
        this.stopped = true;
        if (!this.disposed) this.update({ error: message });
        this.stopHeartbeat();
        // Each step runs whatever the one before did: a broken media disposal still ends the call.
        await this.tearDownMedia().catch(() => {});
        await this.endOnce(false);
        this.socket?.disconnect();
        this.socket = null;
        if (!this.disposed) this.update({ socketConnected: false });
        this.lease?.dispose();
      })().finally(() => {
        this.tearingDown = null;
      });
    }
    return this.tearingDown;
  }

  // Unmount: end once, close everything.
  dispose(leavingPage = false): void {
    this.life.leave();
    this.stopped = true;
    this.stopHeartbeat();
    void this.endOnce(leavingPage);
    this.socket?.disconnect();
    this.lease?.dispose();
    this.tearDownMedia().catch(() => {});
    this.listeners.clear();
  }

  // ---- media

  async startMedia(): Promise<void> {
    if (this.view.mediaConnected || this.view.busy === "media" || this.stopped) return;
    this.update({ busy: "media", error: "" });
    const run = this.mediaRuns.begin({ lane: "start" });
    const abandoned = () => !run.isCurrent() || this.stopped;
    const step = () => {
      if (abandoned()) throw new AbandonedStart();
    };
    try {
      const capture = this.options.getUserMedia ?? navigator.mediaDevices?.getUserMedia?.bind(navigator.mediaDevices);
      if (!capture) throw new Error("Mikrofon oder Kamera ist nicht verfügbar.");
      const Sdk = await this.loadSdk();
      step();
      const record = await this.createRecord();
      step();
      const bootstrap = await this.rest.request("GET", callPath(record.callId, "bootstrap"));
      step();
      this.bootstrap = bootstrap;
      if (bootstrap.call) this.setRecord(readCallRecord(bootstrap.call));
      this.update({ preferredVideoCodec: typeof bootstrap.preferredVideoCodec === "string" ? bootstrap.preferredVideoCodec : "" });
      const lease = this.newMediaLease(record);
      lease.accept(bootstrap.mediaToken);
      const joinUrl = this.joinUrl();
      const endpoints = (Array.isArray(bootstrap.backendEndpoints) ? bootstrap.backendEndpoints : []).filter(
        (entry): entry is string => typeof entry === "string",
      );
      endpoints.forEach((endpoint) => checkedServiceUrl(endpoint));
      // The join URL's host is one the client may send the media token to.
      if (!endpoints.some((endpoint) => new URL(endpoint).origin === joinUrl.origin)) endpoints.push(joinUrl.origin);
      const client = new Sdk({
        userId: this.config.participant.id,
        displayName: this.config.participant.displayName,
        backendEndpoints: endpoints,
        token: async () => {
          const token = await lease.getToken();
          if (this.rotation) await this.rotation.catch(() => {});
          return token;
        },
        playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false },
      });
      this.client = client;
      const { audio, video } = this.config.capabilities;
      const stream = await capture({ audio, video });
      if (abandoned()) {
        stream.getTracks().forEach((track) => track.stop());
        throw new AbandonedStart();
      }
      this.localStream = stream;
      if (this.localVideo) this.localVideo.srcObject = stream;
      if (this.config.role.toLowerCase() === "producer") {
        await jsonRequest({
          method: "POST",
          url: this.config.media.createCallUrl,
          token: lease.token,
          body: JSON.stringify({
            callId: record.callId,
            roomId: record.roomId,
            userId: this.config.participant.id,
            producerId: this.config.participant.id,
            pseudo: this.config.participant.pseudo || this.config.participant.displayName,
            clientReferrer: this.config.callControl.clientReferrer,
          }),
        });
        step();
      }
      const joined = await client.joinCall(record.callId, { joinUrl: joinUrl.toString() });
      this.joined = joined;
      step();
      await publishLocalStream(joined, stream, this.config.capabilities);
      step();
      if (!this.remoteVideo) throw new Error("The remote media surface is unavailable.");
      this.detachRemote?.();
      this.detachRemote = attachRemote(joined, this.remoteVideo);
      this.lastRotatedToken = lease.token;
      this.watchMedia(joined);
      this.update({ mediaLive: true, mediaConnected: true, busy: null });
    } catch (failure) {
      if (failure instanceof AbandonedStart || failure instanceof Disposed || abandoned()) {
        await this.disposeJoinedAndClient().catch(() => {});
        if ((this.view.busy as BusyAction) === "media" && !this.disposed) this.update({ busy: null });
        return;
      }
      const message = callErrorText(failure, START_FAILED);
      this.update({ busy: null });
      if (isLiveCallState(this.view.state) || this.view.record?.acceptedAtUtc) {
        await this.tearDownWithMessage(message);
      } else {
        await this.tearDownMedia().catch(() => {});
        this.update({ error: message });
      }
    } finally {
      run.finish();
    }
  }

  // `media.joinCallUrl` with the publish role, checked like every address a token goes to.
  private joinUrl(): URL {
    if (this.config.mediaBaseUrl !== "") checkedServiceUrl(this.config.mediaBaseUrl);
    const url = new URL(checkedServiceUrl(this.config.media.joinCallUrl));
    url.searchParams.set("role", this.publishRole());
    return url;
  }

  private publishRole(): string {
    return this.config.media.publishRole || this.config.role;
  }

  // ---- keeping the media up

  private watchMedia(joined: JoinedCall) {
    if (!this.recovery) {
      this.recovery = new MediaRecovery(
        {
          restartIce: async (isCurrent) => {
            if (this.joined && isCurrent()) await restartTransports(this.joined);
          },
          rejoin: (isCurrent) => this.rejoin(isCurrent),
          reconnecting: (on) => this.update({ mediaReconnecting: on }),
          giveUp: () => void this.tearDownWithMessage(MEDIA_CONNECTION_LOST),
        },
        this.options.reconnectLimitMs,
      );
    }
    this.recovery.watch(joined);
  }

  // A new gateway session in place of the joined one: the same client, stream and mute state.
  private async rejoin(isCurrent: () => boolean): Promise<void> {
    const client = this.client;
    const stream = this.localStream;
    const record = this.view.record;
    if (!client || !stream || !record || !this.remoteVideo || !isCurrent()) return;
    const session = this.mediaRuns;
    const current = () => isCurrent() && session === this.mediaRuns && !this.stopped;
    // The old session goes first, so the other side never sees two feeds of this side.
    const old = this.joined;
    this.joined = null;
    this.detachRemote?.();
    this.detachRemote = null;
    Promise.resolve(old?.dispose()).catch(() => {});
    let joined: JoinedCall | null = null;
    try {
      joined = await client.joinCall(record.callId, { joinUrl: this.joinUrl().toString() });
      if (!current()) throw new AbandonedStart();
      await publishLocalStream(joined, stream, this.config.capabilities);
      if (!current()) throw new AbandonedStart();
    } catch (failure) {
      if (joined) Promise.resolve(joined.dispose()).catch(() => {});
      throw failure;
    }
    this.joined = joined;
    this.detachRemote = attachRemote(joined, this.remoteVideo);
    this.recovery?.watch(joined);
  }

  private newMediaLease(record: CallRecord): MediaTokenLease {
    this.mediaLease?.dispose();
    const lease = new MediaTokenLease({
      callId: record.callId,
      roomId: record.roomId,
      role: this.publishRole(),
      renew: () => this.rest.request("POST", callPath(record.callId, "media-token")),
      onToken: (authority) => {
        this.newestAuthority = authority;
        if (this.joined && this.view.mediaLive) this.rotate();
      },
      onExpired: () => void this.tearDownWithMessage(AUTHORIZATION_EXPIRED),
    });
    this.mediaLease = lease;
    return lease;
  }

  // Rotations never overlap; the running one loops until the newest token is rotated.
  private rotate(): void {
    if (this.rotation) return;
    this.rotation = (async () => {
      while (this.newestAuthority && this.newestAuthority.token !== this.lastRotatedToken) {
        const authority = this.newestAuthority;
        const endpoints = Array.isArray(this.bootstrap?.backendEndpoints) ? this.bootstrap.backendEndpoints : [];
        const gatewayBase = typeof endpoints[0] === "string" ? endpoints[0] : "";
        if (!this.joined || gatewayBase === "") {
          throw new Error("The active media session disappeared during authorization rotation.");
        }
        await rotateGatewayAuthorization(authority, {
          call: this.joined,
          gatewayBase,
          participantId: this.config.participant.id,
        });
        this.lastRotatedToken = authority.token;
      }
    })()
      .catch(() => {
        if (this.joined) void this.tearDownWithMessage(AUTHORIZATION_EXPIRED);
      })
      .finally(() => {
        this.rotation = null;
      });
  }

  // A new network: renew the media token (which rotates) at once, after 0.5 s and after 1.5 s.
  async refreshNetwork(): Promise<void> {
    if (!this.view.mediaLive || this.networkRefreshing || navigator.onLine === false || !this.mediaLease) return;
    this.networkRefreshing = true;
    try {
      for (const delay of NETWORK_RETRY_MS) {
        if (delay > 0) await sleep(delay);
        try {
          await this.mediaLease.getToken(true);
          return;
        } catch {
          // tried again below
        }
      }
      await this.tearDownWithMessage(AUTHORIZATION_EXPIRED);
    } finally {
      this.networkRefreshing = false;
    }
  }

  toggleMicrophone(): void {
    const on = !this.view.microphoneOn;
    this.localStream?.getAudioTracks().forEach((track) => {
      track.enabled = on;
    });
    this.update({ microphoneOn: on });
  }

  toggleCamera(): void {
    const on = !this.view.cameraOn;
    this.localStream?.getVideoTracks().forEach((track) => {
      track.enabled = on;
    });
    this.update({ cameraOn: on });
  }

  // Both are disposed even when one fails; the first failure is passed on.
  private async disposeJoinedAndClient(): Promise<void> {
    const joined = this.joined;
    const client = this.client;
    this.joined = null;
    this.client = null;
    const results = await Promise.allSettled([
      Promise.resolve().then(() => joined?.dispose()),
      Promise.resolve().then(() => client?.dispose()),
    ]);
    const failed = results.find((result) => result.status === "rejected");
    if (failed) throw (failed as PromiseRejectedResult).reason;
  }

  tearDownMedia(): Promise<void> {
    this.mediaRuns.leave();
    this.mediaRuns = new TaskScope("media");
    this.recovery?.stop();
    this.recovery = null;
    this.mediaLease?.dispose();
    this.mediaLease = null;
    this.detachRemote?.();
    this.detachRemote = null;
    this.bootstrap = null;
    this.newestAuthority = null;
    this.localStream?.getTracks().forEach((track) => track.stop());
    this.localStream = null;
    if (this.localVideo) this.localVideo.srcObject = null;
    if (this.remoteVideo) this.remoteVideo.srcObject = null;
    if (!this.disposed) {
      this.update({
        mediaLive: false,
        mediaConnected: false,
        mediaReconnecting: false,
        microphoneOn: true,
        cameraOn: this.config.capabilities.video,
      });
    }
    return this.disposeJoinedAndClient();
  }

  participantsOnline(): number {
    return this.view.participants;
  }
}

class AbandonedStart extends Error {}

// The controller's screen went away.
class Disposed extends Error {}
