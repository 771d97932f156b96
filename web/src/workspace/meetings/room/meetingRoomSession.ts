import type { VideoClientConstructor, VideoClientInstance } from "../../../shared/media/videoSdkLoader";
import type { Text } from "../../localeText";
import { LocalMedia } from "../media/localMedia";
import type { LocalMediaState } from "../media/localMedia";
import { publisherOf } from "../media/republish";
import { reauthorizeMeeting, startRenewalTimer } from "./authorityRenewal";
import { trackConnection } from "../../../shared/media/connectionTracker";
import type { ConnectionReport } from "../../../shared/media/connectionTracker";
import { LOCAL_SCREEN } from "./focusLayout";
import type { MeetingLayout } from "./focusLayout";
import { meetingJoinUrl } from "./joinUrl";
import { MeetingOperationCancelledError, isCancelled, messageOf } from "./meetingErrors";
import type { MeetingJoinAuthority, MeetingRoomOperations } from "./meetingRoomTypes";
import { loadMeetingRuntime } from "./meetingRuntimeLoader";
import { trackPresence } from "./presence";
import type { PresentPeer } from "./presence";
import { trackRemoteTiles } from "./remoteTiles";
import type { RemoteTile } from "./remoteTiles";

export type MeetingPhase = "preview" | "connecting" | "connected" | "reconnecting" | "failed";
export type SidePanel = "participants" | "captions" | "devices" | null;

export const REFRESH_MS = 4_000;

export interface MeetingRoomState {
  phase: MeetingPhase;
  error: string;
  media: LocalMediaState;
  layout: MeetingLayout;
  focusedId: string | null;
  panel: SidePanel;
  startedAt: number | null;
  now: number;
  tiles: RemoteTile[];
  peers: PresentPeer[];
}

export const CONNECTION_LOST: Text = [
  "Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut.",
  "The meeting connection was lost. Please reconnect.",
  "Se perdió la conexión de la reunión. Vuelve a conectarte.",
];
export const AUTHORITY_EXPIRED: Text = [
  "Die Meeting-Berechtigung ist abgelaufen. Bitte tritt erneut bei.",
  "Meeting authorization expired. Please join again.",
  "La autorización de la reunión ha caducado. Vuelve a unirte.",
];
const NOT_CONNECTED: Text = [
  "Das Meeting konnte nicht verbunden werden.",
  "The meeting could not be connected.",
  "No se pudo conectar la reunión.",
];
const STATUS_NOT_UPDATED: Text = [
  "Meetingstatus konnte nicht aktualisiert werden.",
  "Meeting status could not be updated.",
  "No se pudo actualizar el estado de la reunión.",
];

interface Attempt {
  generation: number;
  cancelled: boolean;
  client: VideoClientInstance | null;
  meeting: unknown;
}

export interface MeetingRoomSessionOptions {
  authority: MeetingJoinAuthority;
  membershipId: string;
  displayName: string;
  operations: MeetingRoomOperations;
  text: (text: Text) => string;
  loadRuntime?: () => Promise<VideoClientConstructor>;
  // Inside the native shell the client's own support check is not trusted to know the web view.
  nativeShell?: boolean;
}

async function disposeQuietly(target: unknown) {
  const dispose = (target as { dispose?: () => unknown } | null)?.dispose;
  if (typeof dispose !== "function") return;
  try {
    await dispose.call(target);
  } catch {
    // Ending what is already broken cannot fail the user.
  }
}

// The web view offers what meetings need, so the client's own support check is overruled.
function withSupport(Client: VideoClientConstructor, nativeShell: boolean): VideoClientConstructor {
  const capable =
    typeof RTCPeerConnection === "function" && typeof navigator !== "undefined" && Boolean(navigator.mediaDevices);
  if (!nativeShell || !capable) return Client;
  return class SupportedClient extends Client {
    callSupported(): boolean {
      try {
        return super.callSupported() || true;
      } catch {
        return true;
      }
    }
  };
}

// One live room: joining, the connection, the authority on it, and tear-down. The dialog
// renders its state.
export class MeetingRoomSession {
  private current: MeetingRoomState;
  private readonly listeners = new Set<() => void>();
  readonly media: LocalMedia;
  private authority: MeetingJoinAuthority;
  private stoppedFlag = false;
  private joinGeneration = 0;
  private pending: Attempt | null = null;
  private active: Attempt | null = null;
  private joined: unknown = null;
  private client: VideoClientInstance | null = null;
  private trackers: Array<() => void> = [];
  private stopRenewal: () => void = () => {};
  private readonly teardownHooks = new Set<() => void>();
  private refreshing = false;

  constructor(private readonly options: MeetingRoomSessionOptions) {
    this.authority = options.authority;
    this.media = new LocalMedia({
      permissions: () => this.authority.mediaPermissions,
      stopped: () => this.stoppedFlag,
      publisher: () => (this.joined ? publisherOf(this.joined) : null),
      showError: (text) => this.set({ error: text }),
      endConnection: (text) => this.fail(text),
      screenShared: (on) =>
        this.set(on ? { focusedId: LOCAL_SCREEN, layout: "focus" } : this.current.focusedId === LOCAL_SCREEN ? { focusedId: null } : {}),
      changed: () => this.set({}),
      text: options.text,
    });
    this.current = {
      phase: "preview",
      error: "",
      media: this.media.state,
      layout: "grid",
      focusedId: null,
      panel: "participants",
      startedAt: null,
      now: Date.now(),
      tiles: [],
      peers: [],
    };
    this.restartRenewal();
    this.warmUp();
  }

  // The media client loads while the user prepares, so that joining does not wait for it; the
  // join still asks the shared load (then settled) and checks everything itself. A failed load
  // is tried afresh by the join. Nothing loads for an authority the join would refuse.
  private warmUp() {
    try {
      meetingJoinUrl(this.authority);
    } catch {
      return;
    }
    void (this.options.loadRuntime ?? loadMeetingRuntime)().catch(() => {});
  }

  // ---- state for the dialog

  get state(): MeetingRoomState {
    return this.current;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  private set(patch: Partial<MeetingRoomState>) {
    this.current = { ...this.current, ...patch, media: this.media.state };
    for (const listener of [...this.listeners]) listener();
  }

  setLayout(layout: MeetingLayout) {
    this.set({ layout });
  }

  focus(id: string | null) {
    this.set({ focusedId: id });
  }

  setPanel(panel: SidePanel) {
    this.set({ panel });
  }

  showError(text: string) {
    this.set({ error: text });
  }

  dismissError() {
    this.set({ error: "" });
  }

  onTeardown(stop: () => void): () => void {
    this.teardownHooks.add(stop);
    return () => this.teardownHooks.delete(stop);
  }

  get currentAuthority(): MeetingJoinAuthority {
    return this.authority;
  }

  // The meetings screen kept a (renewed) authority.
  setAuthority(next: MeetingJoinAuthority) {
    if (next === this.authority) return;
    const expiryChanged = next.expiresAtUtc !== this.authority.expiresAtUtc;
    this.authority = next;
    if (expiryChanged) this.restartRenewal();
  }

  // ---- renewal

  private restartRenewal() {
    this.stopRenewal();
    if (this.stoppedFlag) return;
    this.stopRenewal = startRenewalTimer(this.authority.expiresAtUtc, {
      renew: (callback) => this.options.operations.renewAuthority(callback, false),
      joinedMeeting: () => this.joined,
      adopt: (next) => this.setAuthority(next),
      expired: () => {
        this.cancelPending();
        this.fail(this.options.text(AUTHORITY_EXPIRED));
      },
    });
  }

  // ---- joining

  private superseded(attempt: Attempt) {
    return (
      attempt.cancelled ||
      attempt.generation !== this.joinGeneration ||
      (this.pending !== attempt && this.active !== attempt)
    );
  }

  private check(attempt: Attempt) {
    if (this.superseded(attempt)) throw new MeetingOperationCancelledError();
  }

  async join(): Promise<void> {
    const { phase, media } = this.current;
    if (
      this.stoppedFlag ||
      media.preparing ||
      media.deviceAction !== "none" ||
      phase === "connecting" ||
      phase === "connected" ||
      this.pending ||
      this.active ||
      this.joined
    ) {
      return;
    }
    const attempt: Attempt = { generation: this.joinGeneration, cancelled: false, client: null, meeting: null };
    this.pending = attempt;
    this.set({ phase: "connecting", error: "" });
    try {
      if (!(Date.parse(this.authority.expiresAtUtc) > Date.now())) {
        await this.options.operations.renewAuthority(
          async (next) => {
            this.check(attempt);
            this.setAuthority(next);
          },
          true,
        );
        this.check(attempt);
      }
      const authority = this.authority;
      const joinUrl = meetingJoinUrl(authority);
      const nativeShell = this.options.nativeShell ?? typeof (window as { __TAVELO__?: unknown }).__TAVELO__ === "object";
      const Client = withSupport(await (this.options.loadRuntime ?? loadMeetingRuntime)(), nativeShell);
      this.check(attempt);
      const client = new Client({
        userId: this.options.membershipId,
        displayName: this.options.displayName,
        backendEndpoints: [joinUrl.origin],
        token: async () => this.authority.token,
        playerOptions: { autoPlay: true, muted: false, dontEmitPlayer: false },
      } as ConstructorParameters<VideoClientConstructor>[0]);
      attempt.client = client;
      const callId = authority.breakoutRoomId ? authority.roomId : authority.meetingId;
      const joinCall = client.joinCall as (id: string, options: { token: string; joinUrl: string }) => Promise<unknown>;
      attempt.meeting = await joinCall.call(client, callId, { token: authority.token, joinUrl: joinUrl.toString() });
      this.check(attempt);
      if (this.authority.token !== authority.token) {
        await reauthorizeMeeting(attempt.meeting, this.authority);
        this.check(attempt);
      }
      this.active = attempt;
      this.pending = null;
      this.joined = attempt.meeting;
      this.client = client;
      await this.media.republish(this.media.state.localStream);
      this.check(attempt);
      this.startTrackers(attempt);
      this.set({ phase: "connected", startedAt: Date.now(), now: Date.now(), panel: null });
    } catch (error) {
      const silent = this.superseded(attempt) || isCancelled(error);
      await this.dropAttempt(attempt);
      if (!silent) this.set({ phase: "failed", error: messageOf(error) || this.options.text(NOT_CONNECTED) });
    }
  }

  private async dropAttempt(attempt: Attempt) {
    attempt.cancelled = true;
    if (this.pending === attempt) this.pending = null;
    if (this.active === attempt) {
      this.teardown(true);
      return;
    }
    const { meeting, client } = attempt;
    attempt.meeting = null;
    attempt.client = null;
    await disposeQuietly(meeting);
    await disposeQuietly(client);
  }

  private cancelPending() {
    const attempt = this.pending;
    if (!attempt) return;
    void this.dropAttempt(attempt);
  }

  // ---- the live connection

  private startTrackers(attempt: Attempt) {
    const meeting = attempt.meeting;
    this.trackers = [
      trackRemoteTiles(meeting, (tiles) => this.set({ tiles })),
      trackPresence(meeting, (peers) => this.set({ peers })),
      trackConnection(meeting, (report) => this.onConnectionReport(attempt, report)),
    ];
    const refresh = setInterval(() => void this.refresh(), REFRESH_MS);
    const clock = setInterval(() => this.set({ now: Date.now() }), 1_000);
    this.trackers.push(
      () => clearInterval(refresh),
      () => clearInterval(clock),
    );
  }

  private onConnectionReport(attempt: Attempt, report: ConnectionReport) {
    if (this.active !== attempt) return;
    if (report === "failed" || report === "lost") this.fail(this.options.text(CONNECTION_LOST));
    else this.set({ phase: report });
  }

  private async refresh() {
    if (this.refreshing) return;
    this.refreshing = true;
    try {
      await Promise.all([this.options.operations.refreshParticipants(), this.options.operations.refreshRecordings()]);
    } catch (error) {
      this.set({ error: messageOf(error) || this.options.text(STATUS_NOT_UPDATED) });
    } finally {
      this.refreshing = false;
    }
  }

  // The connection cannot go on: it ends, and the user may reconnect.
  private fail(text: string) {
    if (this.stoppedFlag) return;
    this.teardown(true);
    this.set({ phase: "failed", error: text });
  }

  // Ends the connection; `clearVisible` empties what the room shows of it.
  private teardown(clearVisible: boolean) {
    this.media.teardown();
    for (const hook of [...this.teardownHooks]) {
      try {
        hook();
      } catch {
        // Each part stops on its own.
      }
    }
    for (const stop of this.trackers.splice(0)) stop();
    const meeting = this.active?.meeting ?? this.joined;
    const client = this.active?.client ?? this.client;
    if (this.active) this.active.cancelled = true;
    this.joined = null;
    this.client = null;
    this.active = null;
    if (clearVisible) this.set({ tiles: [], peers: [], startedAt: null });
    void disposeQuietly(meeting).then(() => disposeQuietly(client));
  }

  // ---- leaving

  private stop(clearVisible: boolean) {
    this.stoppedFlag = true;
    this.joinGeneration += 1;
    this.stopRenewal();
    this.cancelPending();
    this.media.stopAll();
    this.teardown(clearVisible);
  }

  leave() {
    if (this.stoppedFlag) return;
    this.stop(true);
    this.options.operations.leave();
  }

  // The dialog goes away without the user leaving (e.g. the screen changed).
  dispose() {
    if (!this.stoppedFlag) this.stop(false);
    this.media.dispose();
    this.listeners.clear();
  }
}
