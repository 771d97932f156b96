// Test stand-ins for the web view's capture: tracks, streams and mediaDevices, with the
// failures a test asks for. jsdom has none of them.
import { vi } from "vitest";

export class FakeTrack extends EventTarget {
  enabled = true;
  readyState: "live" | "ended" = "live";
  constructor(
    readonly kind: "audio" | "video",
    readonly label: string = kind,
  ) {
    super();
  }
  stop() {
    this.readyState = "ended";
  }
  // The system takes the device away.
  end() {
    this.readyState = "ended";
    this.dispatchEvent(new Event("ended"));
  }
}

export class FakeStream {
  private readonly tracks: FakeTrack[];
  constructor(tracks: FakeTrack[] = []) {
    this.tracks = [...tracks];
  }
  getTracks() {
    return [...this.tracks];
  }
  getAudioTracks() {
    return this.tracks.filter((track) => track.kind === "audio");
  }
  getVideoTracks() {
    return this.tracks.filter((track) => track.kind === "video");
  }
  removeTrack(track: FakeTrack) {
    const index = this.tracks.indexOf(track);
    if (index >= 0) this.tracks.splice(index, 1);
  }
}

export const namedError = (name: string, message = name) => Object.assign(new Error(message), { name });

export interface FakeDevices {
  getUserMedia: ReturnType<typeof vi.fn>;
  getDisplayMedia: ReturnType<typeof vi.fn>;
  // What each capture of a kind yields: a track, or an error to throw.
  next: { audio: Array<FakeTrack | Error>; video: Array<FakeTrack | Error> };
  captured: FakeTrack[];
}

export function installFakeMedia(): FakeDevices {
  const state: FakeDevices = {
    next: { audio: [], video: [] },
    captured: [],
    getUserMedia: vi.fn(async (constraints: MediaStreamConstraints) => {
      const kind = constraints.audio ? "audio" : "video";
      const planned = state.next[kind].shift() ?? new FakeTrack(kind);
      if (planned instanceof Error) throw planned;
      state.captured.push(planned);
      return new FakeStream([planned]);
    }),
    getDisplayMedia: vi.fn(async () => new FakeStream([new FakeTrack("video", "screen")])),
  };
  vi.stubGlobal("MediaStream", FakeStream);
  Object.defineProperty(navigator, "mediaDevices", {
    configurable: true,
    value: {
      getUserMedia: state.getUserMedia,
      getDisplayMedia: state.getDisplayMedia,
      enumerateDevices: vi.fn(async () => [
        { kind: "audioinput", deviceId: "mic-1", label: "" },
        { kind: "audioinput", deviceId: "mic-2", label: "Headset" },
        { kind: "videoinput", deviceId: "cam-1", label: "" },
        { kind: "videoinput", deviceId: "cam-2", label: "USB camera" },
      ]),
      addEventListener: () => {},
      removeEventListener: () => {},
    },
  });
  return state;
}

export function removeFakeMedia() {
  vi.unstubAllGlobals();
  Object.defineProperty(navigator, "mediaDevices", { configurable: true, value: undefined });
}

// A publisher that records its calls and fails where a test says.
export function fakePublisher(fail: (call: string, name: string) => Error | null = () => null) {
  const calls: string[] = [];
  let main: FakeStream | null = null;
  const step = (call: string, name: string) => {
    calls.push(`${call} ${name}`);
    const error = fail(call, name);
    if (error) throw error;
  };
  const publisher = {
    calls,
    published: () => main,
    getStream: vi.fn((name: string) => {
      calls.push(`getStream ${name}`);
      return name === "main" && main ? { close: async () => step("close", name) } : undefined;
    }),
    setStream: vi.fn(async (name: string, spec: Record<string, { streamProvider: { source: MediaStream } }>) => {
      step("setStream", name);
      if (name === "main") main = (spec.audio ?? spec.video).streamProvider.source as unknown as FakeStream;
    }),
    enableAudio: vi.fn(async (name: string) => step("enableAudio", name)),
    enableVideo: vi.fn(async (name: string) => step("enableVideo", name)),
    disableVideo: vi.fn(async (name: string) => step("disableVideo", name)),
  };
  return publisher;
}
