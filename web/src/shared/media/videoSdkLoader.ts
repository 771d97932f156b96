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

const outcomes = new Map<string, Promise<VideoClientConstructor>>();

function exposedConstructor(): VideoClientConstructor {
  const global = (window as unknown as { VideoClient?: unknown }).VideoClient;
  if (typeof global === "function") return global as VideoClientConstructor;
  const member = (global as { VideoClient?: unknown } | undefined)?.VideoClient;
  if (typeof member === "function") return member as VideoClientConstructor;
  throw new Error(`The VideoClient runtime was not exposed by the media service ${MEDIA_SERVICE_HOST}.`);
}

function load(url: string): Promise<VideoClientConstructor> {
  const existing = [...document.head.querySelectorAll<HTMLScriptElement>("script[data-fenro-src]")].find(
    (element) => element.dataset.fenroSrc === url,
  );
  if (existing?.dataset.loaded === "true") return Promise.resolve().then(exposedConstructor);
  return new Promise<void>((resolve, reject) => {
    const script = existing ?? document.createElement("script");
    script.addEventListener("load", () => {
      script.dataset.loaded = "true";
      resolve();
    });
    script.addEventListener("error", () => reject(new Error(`Failed to load script ${url}`)));
    if (!existing) {
      script.async = true;
      script.src = url;
      script.dataset.fenroSrc = url;
      document.head.appendChild(script);
    }
  }).then(exposedConstructor);
}

// One outcome per script URL for the life of the page, a failure included.
export function loadVideoSdk(url: string = VIDEO_SDK_URL): Promise<VideoClientConstructor> {
  let outcome = outcomes.get(url);
  if (!outcome) {
    outcome = load(url);
    outcomes.set(url, outcome);
  }
  return outcome;
}
