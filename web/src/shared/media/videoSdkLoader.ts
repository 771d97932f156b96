import { MEDIA_SERVICE_HOST } from "../settings";

export const VIDEO_SDK_URL = "/call/vendor/videoclient-full.js";

// What the call asks of the video client; the module at VIDEO_SDK_URL provides it.
export interface VideoClientOptions {
  userId: string;
  displayName: string;
  backendEndpoints: string[];
  token: () => Promise<string>;
  playerOptions: { autoPlay: boolean; muted: boolean; dontEmitPlayer: boolean };
}

export interface VideoPlayer {
  attachTo?: (element: HTMLVideoElement) => void;
}

export interface VideoEmitter {
  on(event: string, listener: (payload: Record<string, unknown>) => void): unknown;
  off(event: string, listener: (payload: Record<string, unknown>) => void): unknown;
}

export interface VideoPeer extends VideoEmitter {
  players?: VideoPlayer[];
}

export interface VideoTransport {
  updateIceServers?: (options: { iceServers: unknown[] }) => Promise<void> | void;
  restartIce?: (options: { iceParameters: unknown }) => Promise<void> | void;
}

export interface VideoPublisher {
  setStream?: (name: string, spec: Record<string, { streamProvider: { source: MediaStream } }>) => Promise<void> | void;
  enableAudio?: (name: string, on: boolean, force: boolean, options: Record<string, unknown>) => Promise<void> | void;
  enableVideo?: (name: string, on: boolean, force: boolean, options: Record<string, unknown>) => Promise<void> | void;
  _request?: (name: string, payload: Record<string, unknown>) => Promise<unknown>;
  peer?: { _sendTransport?: VideoTransport; _recvTransport?: VideoTransport };
  call?: { turn?: Record<string, unknown> };
}

export interface JoinedCall extends VideoEmitter, VideoPublisher {
  pvcCall?: VideoPublisher;
  peers?: VideoPeer[];
  dispose(): Promise<void> | void;
}

export interface VideoClientInstance {
  callSupported(): boolean;
  joinCall(callId: string, options: { joinUrl: string }): Promise<JoinedCall>;
  dispose(): Promise<void> | void;
}

export type VideoClientConstructor = new (options: VideoClientOptions) => VideoClientInstance;

// Why a load failed: the script did not load, or it loaded without the constructor.
export class VideoSdkLoadError extends Error {
  constructor(
    readonly reason: "script" | "incomplete",
    message: string,
  ) {
    super(message);
    this.name = "VideoSdkLoadError";
  }
}

interface Outcome {
  loaded: Promise<void>;
  failed: boolean;
}

const outcomes = new Map<string, Outcome>();

const scriptOf = (url: string) =>
  [...document.head.querySelectorAll<HTMLScriptElement>("script[data-fenro-src]")].find((element) => element.dataset.fenroSrc === url);

function exposedConstructor(): VideoClientConstructor {
  const global = (window as unknown as { VideoClient?: unknown }).VideoClient;
  if (typeof global === "function") return global as VideoClientConstructor;
  const member = (global as { VideoClient?: unknown } | null | undefined)?.VideoClient;
  if (typeof member === "function") return member as VideoClientConstructor;
  throw new VideoSdkLoadError("incomplete", `The VideoClient runtime was not exposed by the media service ${MEDIA_SERVICE_HOST}.`);
}

function load(url: string): Promise<void> {
  const existing = scriptOf(url);
  if (existing?.dataset.loaded === "true") return Promise.resolve();
  return new Promise<void>((resolve, reject) => {
    const script = existing ?? document.createElement("script");
    script.addEventListener("load", () => {
      script.dataset.loaded = "true";
      resolve();
    });
    script.addEventListener("error", () => reject(new VideoSdkLoadError("script", `Failed to load script ${url}`)));
    if (!existing) {
      script.async = true;
      script.src = url;
      script.dataset.fenroSrc = url;
      document.head.appendChild(script);
    }
  });
}

export interface VideoSdkLoadOptions {
  // A failed load is forgotten with its script element and tried afresh (the meeting room's
  // way); otherwise the failure stands for the life of the page (the call screen's way).
  retryFailed?: boolean;
}

// The one loader of the video client script: one element and one outcome per script URL,
// shared by the call screen and the meeting room.
export function loadVideoSdk(url: string = VIDEO_SDK_URL, { retryFailed = false }: VideoSdkLoadOptions = {}): Promise<VideoClientConstructor> {
  let outcome = outcomes.get(url);
  if (outcome?.failed && retryFailed) {
    scriptOf(url)?.remove();
    outcome = undefined;
  }
  if (!outcome) {
    outcome = { loaded: load(url), failed: false };
    outcomes.set(url, outcome);
  }
  const held = outcome;
  // The constructor is read from the loaded script each time it is asked for.
  return held.loaded.then(exposedConstructor).catch((failure: unknown) => {
    held.failed = true;
    throw failure;
  });
}
