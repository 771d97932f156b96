// A stand-in for the video client in tests: a joined meeting that emits what the test says.
import { vi } from "vitest";

import type { VideoClientConstructor } from "../../../shared/media/videoSdkLoader";

type Listener = (payload: unknown) => void;

export class FakeEmitter {
  private readonly listeners = new Map<string, Set<Listener>>();
  on(event: string, listener: Listener) {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(listener);
  }
  off(event: string, listener: Listener) {
    this.listeners.get(event)?.delete(listener);
  }
  emit(event: string, payload: unknown = {}) {
    for (const listener of [...(this.listeners.get(event) ?? [])]) listener(payload);
  }
}

export class FakeMeeting extends FakeEmitter {
  readonly pvcCall = this;
  peers: unknown[] = [];
  dispose = vi.fn(async () => {});
  _request = vi.fn(async (_name: string, _payload: Record<string, unknown>): Promise<unknown> => ({}));
  getStream = vi.fn(() => undefined);
  setStream = vi.fn(async () => {});
  enableAudio = vi.fn(async () => {});
  enableVideo = vi.fn(async () => {});
}

export interface FakeSdk {
  Client: VideoClientConstructor;
  constructed: ReturnType<typeof vi.fn>;
  joinCall: ReturnType<typeof vi.fn>;
  meeting: FakeMeeting;
}

// `hold`: a promise the join waits for before it resolves.
export function fakeSdk(hold?: Promise<void>): FakeSdk {
  const meeting = new FakeMeeting();
  const constructed = vi.fn();
  const joinCall = vi.fn(async () => {
    await hold;
    return meeting;
  });
  class Client {
    constructor(options: unknown) {
      constructed(options);
    }
    callSupported() {
      return false;
    }
    joinCall = joinCall;
    dispose = vi.fn(async () => {});
  }
  return { Client: Client as unknown as VideoClientConstructor, constructed, joinCall, meeting };
}
