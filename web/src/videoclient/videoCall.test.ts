import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { testVideoClient } from "./testing/videoCallTestKit";
import type { TestVideoClient } from "./testing/videoCallTestKit";
import { feedDisplay } from "./videoCall";

let kit: TestVideoClient;
beforeEach(() => {
  kit = testVideoClient();
});
afterEach(() => kit.restore());

const track = (kind: "audio" | "video") => ({ kind, enabled: true }) as MediaStreamTrack;
const streamOf = (...tracks: MediaStreamTrack[]) => ({ getTracks: () => tracks }) as unknown as MediaStream;

const join = async () => new kit.Client({ userId: "u1", displayName: "Ana", backendEndpoints: [], token: async () => "t" }).joinCall("call-1", { joinUrl: "" });

describe("video call", () => {
  it("sends what the tracks say: enabling a kind never switches a muted track on, disabling withholds it", async () => {
    const call = await join();
    const microphone = track("audio");
    const camera = track("video");
    microphone.enabled = false;
    const source = streamOf(microphone, camera);
    call.setStream("main", { audio: { streamProvider: { source } }, video: { streamProvider: { source } } });
    await call.enableAudio("main", true);
    await call.enableVideo("main", true);
    expect(kit.senders("audio").map((sender) => [sender.track, sender.track!.enabled])).toEqual([[microphone, false]]);
    await call.enableVideo("main", false);
    expect(kit.senders("video")).toEqual([]);
    expect(camera.enabled).toBe(true);
    await call.enableAudio("main", true);
    expect(kit.senders("video")).toEqual([]);
    await call.enableVideo("main", true);
    expect(kit.senders("video").map((sender) => sender.track)).toEqual([camera]);
  });

  it("a newer feed of the same user replaces the old one, even before the old one left", async () => {
    const call = await join();
    const removed: unknown[] = [];
    call.on("peerRemoved", ({ peer }) => removed.push(peer));
    const publisher = (id: number) => ({ id, display: feedDisplay({ userId: "u2", displayName: "Bo", stream: "main" }) });
    call.handlePublisherEvent({ publishers: [publisher(7)] });
    const first = call.peers[0];
    call.handlePublisherEvent({ publishers: [publisher(9)] });
    expect(removed).toEqual([first]);
    expect(call.peers).toHaveLength(1);
    expect(call.peers[0]).not.toBe(first);
    call.handlePublisherEvent({ unpublished: 7 });
    expect(call.peers).toHaveLength(1);
    expect(removed).toHaveLength(1);
  });

  it.each([
    [
      "the published stream's",
      async (call: Awaited<ReturnType<typeof join>>) => {
        const source = streamOf(track("audio"));
        call.setStream("main", { audio: { streamProvider: { source } } });
        await call.enableAudio("main", true);
      },
    ],
    [
      "the subscription's",
      async (call: Awaited<ReturnType<typeof join>>) => {
        call.handlePublisherEvent({ publishers: [{ id: 7, display: feedDisplay({ userId: "u2", displayName: "Bo", stream: "main" }) }] });
        await new Promise((resolve) => setTimeout(resolve, 0));
      },
    ],
  ])("%s transport failing before it ever connected reports the call failed", async (_case, open) => {
    const call = await join();
    const states: unknown[] = [];
    call.on("transportStateChange", ({ state }) => states.push(state));
    call.on("isConnected", ({ isConnected }) => states.push(isConnected));
    await open(call);
    const [pc] = kit.connections();
    pc.moveTo("connecting");
    expect(states).toEqual([]);
    pc.moveTo("failed");
    expect(states).toEqual(["failed", false]);
  });
});
