import type { Text } from "../../localeText";
import { MeetingOperationCancelledError, MeetingPublisherRollbackError, isCancelled } from "../room/meetingErrors";
import {
  NO_MEDIA_DEVICES,
  captureErrorText,
  screenShareErrorText,
  unavailableDeviceText,
} from "./captureErrors";
import type { MediaKind } from "./captureErrors";
import { NO_DEVICES, applyDevices, speakerSelectionSupported } from "./devices";
import type { ChosenDevices, DeviceLists } from "./devices";
import { republish } from "./republish";
import type { MeetingPublisher } from "./republish";

export type DeviceAction = "none" | "toggle-audio" | "toggle-video" | "switch-audio" | "switch-video" | "screen";

export interface LocalMediaState {
  micOn: boolean;
  camOn: boolean;
  prepared: boolean;
  preparing: boolean;
  sharing: boolean;
  deviceAction: DeviceAction;
  devices: DeviceLists;
  chosen: ChosenDevices;
  speakerSelectable: boolean;
  localStream: MediaStream | null;
  screenStream: MediaStream | null;
}

// What the media handling needs of its room.
export interface MediaRoomHost {
  permissions(): readonly string[];
  stopped(): boolean;
  // The joined meeting's publisher, or null before joining.
  publisher(): MeetingPublisher | null;
  showError(text: string): void;
  // Ends the connection after a change the publisher could not take back.
  endConnection(text: string): void;
  screenShared(on: boolean): void;
  changed(): void;
  text(text: Text): string;
}

const SYSTEM_ENDED: Record<MediaKind, Text> = {
  audio: [
    "Der Mikrofonzugriff wurde vom System beendet. Prüfe das Gerät oder die Datenschutzfreigabe und aktiviere es erneut.",
    "Microphone access was ended by the system. Check the device or privacy permission and enable it again.",
    "El sistema ha finalizado el acceso al micrófono. Comprueba el dispositivo o el permiso de privacidad y vuelve a activarlo.",
  ],
  video: [
    "Der Kamerazugriff wurde vom System beendet. Prüfe das Gerät oder die Datenschutzfreigabe und aktiviere es erneut.",
    "Camera access was ended by the system. Check the device or privacy permission and enable it again.",
    "El sistema ha finalizado el acceso a la cámara. Comprueba el dispositivo o el permiso de privacidad y vuelve a activarlo.",
  ],
};
const TOGGLE_INCOMPLETE: Text = [
  "Der Medienwechsel war unvollständig. Die Meeting-Verbindung wurde sicher beendet; verbinde dich erneut.",
  "The media change was incomplete. The meeting connection was ended safely; reconnect to continue.",
  "El cambio de medios quedó incompleto. La conexión de la reunión se cerró de forma segura; vuelve a conectarte.",
];
const SWITCH_INCOMPLETE: Text = [
  "Der Gerätewechsel war unvollständig. Die Meeting-Verbindung wurde sicher beendet; verbinde dich erneut.",
  "The device change was incomplete. The meeting connection was ended safely; reconnect to continue.",
  "El cambio de dispositivo quedó incompleto. La conexión de la reunión se cerró de forma segura; vuelve a conectarte.",
];
const DEVICES_NOT_REFRESHED: Text = [
  "Die verfügbaren Mediengeräte konnten nicht aktualisiert werden.",
  "Available media devices could not be refreshed.",
  "No se pudieron actualizar los dispositivos multimedia disponibles.",
];
const NO_SPEAKER_SELECTION: Text = [
  "Die Audioausgabe folgt den Systemeinstellungen, weil diese Desktop-Laufzeit keine direkte Lautsprecherauswahl unterstützt.",
  "Audio output follows system settings because this desktop runtime does not support direct speaker selection.",
  "La salida de audio sigue los ajustes del sistema porque este entorno de escritorio no admite elegir el altavoz directamente.",
];
const SPEAKER_UNAVAILABLE: Text = [
  "Der gewählte Lautsprecher ist nicht verfügbar. Die Audioausgabe verwendet wieder das Systemgerät.",
  "The selected speaker is unavailable. Audio output is using the system device again.",
  "El altavoz seleccionado no está disponible. La salida de audio vuelve a usar el dispositivo del sistema.",
];
const NO_SCREEN_SHARING: Text = [
  "Diese Desktop-Laufzeit unterstützt keine Bildschirmfreigabe.",
  "This desktop runtime does not support screen sharing.",
  "Este entorno de escritorio no admite compartir la pantalla.",
];
const SCREEN_NOT_WITHDRAWN: Text = [
  "Die Bildschirmfreigabe wurde lokal beendet, konnte aber nicht vollständig vom Meetingserver abgemeldet werden.",
  "Screen sharing ended locally but could not be fully removed from the meeting server.",
  "La pantalla compartida se detuvo localmente, pero no se pudo retirar por completo del servidor de la reunión.",
];
const NO_TRACK: Record<MediaKind, string> = {
  audio: "Das Mikrofon liefert keinen Audiostream.",
  video: "Die Kamera liefert keinen Videostream.",
};

const stopTracks = (stream: MediaStream | null | undefined) => stream?.getTracks().forEach((track) => track.stop());
const tracksOf = (stream: MediaStream | null, kind: MediaKind) =>
  stream ? (kind === "audio" ? stream.getAudioTracks() : stream.getVideoTracks()) : [];
const other = (kind: MediaKind): MediaKind => (kind === "audio" ? "video" : "audio");

function mediaDevices(): MediaDevices {
  const devices = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
  if (!devices || typeof devices.getUserMedia !== "function") throw new Error(NO_MEDIA_DEVICES);
  return devices;
}

// The room's own microphone, camera, speaker and screen share, and what is published of them.
export class LocalMedia {
  private current: LocalMediaState = {
    micOn: false,
    camOn: false,
    prepared: false,
    preparing: false,
    sharing: false,
    deviceAction: "none",
    devices: NO_DEVICES,
    chosen: { microphone: null, camera: null, speaker: null },
    speakerSelectable: speakerSelectionSupported(),
    localStream: null,
    screenStream: null,
  };
  private generation = 0;
  // Counts share attempts, so that a stale one leaves a later one's device action alone.
  private screenAttempt = 0;
  private readonly captured = new Set<MediaStream>();
  private readonly endedWatch = new Map<MediaStreamTrack, () => void>();
  private readonly onDeviceChange = () => {
    void this.enumerate().catch(() => this.host.showError(this.host.text(DEVICES_NOT_REFRESHED)));
  };

  constructor(private readonly host: MediaRoomHost) {
    if (typeof navigator !== "undefined") navigator.mediaDevices?.addEventListener?.("devicechange", this.onDeviceChange);
  }

  get state(): LocalMediaState {
    return this.current;
  }

  private set(patch: Partial<LocalMediaState>) {
    this.current = { ...this.current, ...patch };
    this.host.changed();
  }

  private allowed(permission: string) {
    return this.host.permissions().includes(permission);
  }

  // ---- capture

  private async capture(kind: MediaKind, deviceId: string | null): Promise<MediaStream> {
    const device = deviceId ? { deviceId: { exact: deviceId } } : {};
    const constraints: MediaStreamConstraints =
      kind === "audio"
        ? { audio: { ...device, echoCancellation: true, noiseSuppression: true, autoGainControl: true } }
        : { video: { ...device, width: { ideal: 1280 }, height: { ideal: 720 }, frameRate: { ideal: 30, max: 30 } } };
    const generation = this.generation;
    const stream = await mediaDevices().getUserMedia(constraints);
    if (generation !== this.generation) {
      stopTracks(stream);
      throw new MeetingOperationCancelledError();
    }
    this.captured.add(stream);
    return stream;
  }

  private adopt(stream: MediaStream) {
    for (const [track, stop] of this.endedWatch) {
      if (!stream.getTracks().includes(track)) {
        stop();
        this.endedWatch.delete(track);
      }
    }
    for (const track of stream.getTracks()) {
      if (this.endedWatch.has(track)) continue;
      const ended = () => this.trackEnded(track);
      track.addEventListener("ended", ended);
      this.endedWatch.set(track, () => track.removeEventListener("ended", ended));
    }
    this.captured.clear();
    this.set({ localStream: stream });
  }

  private trackEnded(track: MediaStreamTrack) {
    const stream = this.current.localStream;
    if (!stream || !stream.getTracks().includes(track)) return;
    stream.removeTrack(track);
    this.endedWatch.get(track)?.();
    this.endedWatch.delete(track);
    const kind: MediaKind = track.kind === "audio" ? "audio" : "video";
    this.set(kind === "audio" ? { micOn: false } : { camOn: false });
    this.host.showError(this.host.text(SYSTEM_ENDED[kind]));
    this.onDeviceChange();
  }

  // ---- preparing

  async prepare(): Promise<void> {
    if (this.current.preparing || this.host.stopped()) return;
    const wantAudio = this.allowed("send-audio");
    const wantVideo = this.allowed("send-video");
    this.generation += 1;
    const generation = this.generation;
    this.set({ micOn: wantAudio, camOn: wantVideo, preparing: true });
    try {
      const kinds: MediaKind[] = [...(wantAudio ? ["audio" as const] : []), ...(wantVideo ? ["video" as const] : [])];
      const chosen = (kind: MediaKind) => (kind === "audio" ? this.current.chosen.microphone : this.current.chosen.camera);
      const results = await Promise.allSettled(kinds.map((kind) => this.capture(kind, chosen(kind))));
      if (generation !== this.generation) {
        for (const result of results) if (result.status === "fulfilled") stopTracks(result.value);
        throw new MeetingOperationCancelledError();
      }
      const tracks = results.flatMap((result) => (result.status === "fulfilled" ? result.value.getTracks() : []));
      const failed = kinds.filter((_kind, index) => results[index].status === "rejected");
      const failure = results.find((result) => result.status === "rejected") as PromiseRejectedResult | undefined;
      if (tracks.length === 0 && failure) throw failure.reason;
      const stream = new MediaStream(tracks);
      for (const track of stream.getAudioTracks()) track.enabled = this.current.micOn;
      for (const track of stream.getVideoTracks()) track.enabled = this.current.camOn;
      const previous = this.current.localStream;
      this.adopt(stream);
      if (previous && previous !== stream) stopTracks(previous);
      this.set({
        micOn: stream.getAudioTracks().some((track) => track.enabled),
        camOn: stream.getVideoTracks().some((track) => track.enabled),
        prepared: true,
      });
      if (failed.length === 1) this.host.showError(unavailableDeviceText(failed[0]));
      await this.enumerate().catch(() => this.host.showError(this.host.text(DEVICES_NOT_REFRESHED)));
    } catch (error) {
      if (isCancelled(error)) return;
      this.set({ micOn: false, camOn: false });
      this.host.showError(captureErrorText(error));
    } finally {
      if (generation === this.generation) this.set({ preparing: false });
    }
  }

  // ---- devices

  async enumerate(): Promise<void> {
    const devices = navigator.mediaDevices;
    if (!devices || typeof devices.enumerateDevices !== "function") return;
    const listed = await devices.enumerateDevices();
    const speakers = speakerSelectionSupported();
    const { lists, chosen } = applyDevices(listed, this.current.chosen, speakers);
    this.set({ devices: lists, chosen, speakerSelectable: speakers });
  }

  async chooseSpeaker(deviceId: string): Promise<void> {
    if (!speakerSelectionSupported()) {
      this.set({ chosen: { ...this.current.chosen, speaker: null }, speakerSelectable: false });
      this.host.showError(this.host.text(NO_SPEAKER_SELECTION));
      return;
    }
    try {
      const probe = document.createElement("audio") as HTMLAudioElement & { setSinkId(id: string): Promise<void> };
      await probe.setSinkId(deviceId);
      this.set({ chosen: { ...this.current.chosen, speaker: deviceId } });
    } catch {
      this.set({ chosen: { ...this.current.chosen, speaker: null } });
      this.host.showError(this.host.text(SPEAKER_UNAVAILABLE));
    }
  }

  // ---- publishing

  private flags() {
    return { audio: this.current.micOn, video: this.current.camOn };
  }

  // Publishes the stream (or nothing) as "main" on the joined meeting; used by joining too.
  async republish(stream: MediaStream | null, flags = this.flags()): Promise<void> {
    const publisher = this.host.publisher();
    if (!publisher) return;
    const generation = this.generation;
    const guard = {
      check: () => {
        if (this.host.stopped() || generation !== this.generation || this.host.publisher() !== publisher) {
          throw new Error("Meeting-Verbindung wurde geändert.");
        }
      },
    };
    await republish(publisher, stream, flags, guard, { stream: this.current.localStream, flags: this.flags() });
  }

  private flagPatch(kind: MediaKind, on: boolean): Partial<LocalMediaState> {
    return kind === "audio" ? { micOn: on } : { camOn: on };
  }

  async toggle(kind: MediaKind): Promise<void> {
    if (this.host.stopped() || this.current.deviceAction !== "none") return;
    const wanted = !(kind === "audio" ? this.current.micOn : this.current.camOn);
    this.set({ deviceAction: kind === "audio" ? "toggle-audio" : "toggle-video" });
    const before = tracksOf(this.current.localStream, kind).map((track) => [track, track.enabled] as const);
    let fresh: MediaStream | null = null;
    try {
      const live = tracksOf(this.current.localStream, kind).filter((track) => track.readyState === "live");
      if (wanted && live.length === 0) {
        fresh = await this.capture(kind, kind === "audio" ? this.current.chosen.microphone : this.current.chosen.camera);
        const track = tracksOf(fresh, kind)[0];
        if (!track) throw new Error(NO_TRACK[kind]);
        track.enabled = true;
        const next = new MediaStream([...tracksOf(this.current.localStream, other(kind)), track]);
        const flags = { ...this.flags(), [kind]: true };
        await this.republish(next, flags);
        this.adopt(next);
      }
      const tracks = tracksOf(this.current.localStream, kind).filter((track) => track.readyState === "live");
      for (const track of tracks) track.enabled = wanted;
      this.set(this.flagPatch(kind, wanted && tracks.length > 0));
    } catch (error) {
      if (fresh) {
        stopTracks(fresh);
        this.captured.delete(fresh);
      }
      for (const [track, enabled] of before) track.enabled = enabled;
      if (error instanceof MeetingPublisherRollbackError) this.host.endConnection(this.host.text(TOGGLE_INCOMPLETE));
      else if (!isCancelled(error)) this.host.showError(captureErrorText(error));
    } finally {
      this.set({ deviceAction: "none" });
    }
  }

  async switchDevice(kind: MediaKind, deviceId: string): Promise<void> {
    if (this.host.stopped() || this.current.deviceAction !== "none") return;
    const key = kind === "audio" ? "microphone" : "camera";
    const former = this.current.chosen[key];
    this.set({ chosen: { ...this.current.chosen, [key]: deviceId }, deviceAction: kind === "audio" ? "switch-audio" : "switch-video" });
    let fresh: MediaStream | null = null;
    try {
      const old = tracksOf(this.current.localStream, kind);
      // Nothing of this kind is captured yet: the choice applies to the next capture.
      if (old.length === 0) return;
      fresh = await this.capture(kind, deviceId);
      const track = tracksOf(fresh, kind)[0];
      if (!track) throw new Error(NO_TRACK[kind]);
      track.enabled = kind === "audio" ? this.current.micOn : this.current.camOn;
      const next = new MediaStream([...tracksOf(this.current.localStream, other(kind)), track]);
      await this.republish(next);
      this.adopt(next);
      old.forEach((oldTrack) => oldTrack.stop());
      await this.enumerate().catch(() => this.host.showError(this.host.text(DEVICES_NOT_REFRESHED)));
    } catch (error) {
      if (fresh) {
        stopTracks(fresh);
        this.captured.delete(fresh);
      }
      this.set({ chosen: { ...this.current.chosen, [key]: former } });
      if (error instanceof MeetingPublisherRollbackError) this.host.endConnection(this.host.text(SWITCH_INCOMPLETE));
      else if (!isCancelled(error)) this.host.showError(captureErrorText(error));
    } finally {
      this.set({ deviceAction: "none" });
    }
  }

  // ---- screen sharing

  async toggleScreen(): Promise<void> {
    if (this.current.sharing) return this.stopScreen();
    if (!this.allowed("send-screen") || this.host.stopped() || this.current.deviceAction !== "none") return;
    const publisher = this.host.publisher();
    if (!publisher || typeof publisher.setStream !== "function" || typeof publisher.enableVideo !== "function") return;
    const devices = typeof navigator !== "undefined" ? navigator.mediaDevices : undefined;
    if (!devices || typeof devices.getDisplayMedia !== "function") {
      this.host.showError(this.host.text(NO_SCREEN_SHARING));
      return;
    }
    this.set({ deviceAction: "screen" });
    const generation = this.generation;
    const attempt = (this.screenAttempt += 1);
    let screen: MediaStream | null = null;
    let published = false;
    // The share may still go out: the same connection and publisher, its capture not stopped.
    const standing = (shared: MediaStream) => {
      if (generation !== this.generation || this.host.publisher() !== publisher || this.current.screenStream !== shared) {
        throw new MeetingOperationCancelledError();
      }
    };
    try {
      screen = await devices.getDisplayMedia({ video: { frameRate: { ideal: 15, max: 30 } }, audio: false });
      if (generation !== this.generation || this.host.publisher() !== publisher) throw new MeetingOperationCancelledError();
      const shared = screen;
      this.set({ screenStream: shared });
      const track = shared.getVideoTracks()[0];
      track?.addEventListener("ended", () => {
        if (this.current.screenStream !== shared) return;
        // While it is still being published, the publishing withdraws it.
        if (this.current.sharing) void this.stopScreen();
        else this.stopScreenLocally();
      });
      if (track?.readyState === "ended") this.stopScreenLocally();
      standing(shared);
      await publisher.setStream("screen", { video: { streamProvider: { source: shared } } });
      published = true;
      standing(shared);
      await publisher.enableVideo("screen", true, false, { appData: { mediaSource: "screen", streamName: "screen" } });
      standing(shared);
      this.set({ sharing: true });
      this.host.screenShared(true);
    } catch (error) {
      stopTracks(screen);
      if (screen && this.current.screenStream === screen) this.set({ screenStream: null });
      // A connection that went away took the share with it.
      if (published && this.host.publisher() === publisher) await Promise.resolve(publisher.disableVideo?.("screen")).catch(() => {});
      // Superseded by a stop or the connection's end, whose own text (if any) stands.
      const text = isCancelled(error) || generation !== this.generation ? null : screenShareErrorText(error);
      if (text) this.host.showError(text);
    } finally {
      // Read afresh: a tear-down meanwhile may have ended the action, and another one begun.
      const action: DeviceAction = this.state.deviceAction;
      if (attempt === this.screenAttempt && action === "screen") this.set({ deviceAction: "none" });
    }
  }

  async stopScreen(): Promise<void> {
    this.stopScreenLocally();
    try {
      const publisher = this.host.publisher();
      if (!publisher || typeof publisher.disableVideo !== "function") throw new Error("no way to withdraw the share");
      await publisher.disableVideo("screen");
    } catch {
      this.host.showError(this.host.text(SCREEN_NOT_WITHDRAWN));
    }
  }

  private stopScreenLocally() {
    const wasSharing = this.current.sharing;
    stopTracks(this.current.screenStream);
    this.set({ screenStream: null, sharing: false });
    if (wasSharing) this.host.screenShared(false);
  }

  // ---- tear-down

  // The connection ends: stale captures stop themselves, a share ends here.
  teardown(): void {
    this.generation += 1;
    for (const stream of this.captured) stopTracks(stream);
    this.captured.clear();
    this.stopScreenLocally();
    this.set({ deviceAction: "none", preparing: false });
  }

  // Leaving: everything captured stops.
  stopAll(): void {
    this.teardown();
    stopTracks(this.current.localStream);
    for (const stop of this.endedWatch.values()) stop();
    this.endedWatch.clear();
    this.set({ localStream: null, micOn: false, camOn: false });
  }

  dispose(): void {
    this.stopAll();
    if (typeof navigator !== "undefined") navigator.mediaDevices?.removeEventListener?.("devicechange", this.onDeviceChange);
  }
}
