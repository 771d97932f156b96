import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { pick } from "../../localeText";
import { testVideoClient } from "../../../videoclient/testing/videoCallTestKit";
import type { VideoClientConstructor } from "../../../shared/media/videoSdkLoader";
import { installFakeMedia, namedError, removeFakeMedia } from "../media/fakeMediaDevices";
import type { FakeTrack } from "../media/fakeMediaDevices";
import type { FakeDevices } from "../media/fakeMediaDevices";
import { fakeSdk } from "./fakeVideoClient";
import { MeetingRoomSession } from "./meetingRoomSession";
import type { MeetingJoinAuthority, MeetingRoomOperations } from "./meetingRoomTypes";

const NOW = Date.parse("2026-12-16T10:00:00.000Z");

function authority(patch: Partial<MeetingJoinAuthority> = {}): MeetingJoinAuthority {
  return {
    meetingId: "meet-1",
    roomId: "room 7",
    token: "token-1",
    expiresAtUtc: new Date(NOW + 3_600_000).toISOString(),
    roomSessionEndpoint: "https://media.fenro.cloud/lb/v2/calls/room%207/join",
    role: "publisher",
    mediaPermissions: ["send-audio", "send-video", "send-screen"],
    ...patch,
  };
}

function operations(patch: Partial<MeetingRoomOperations> = {}): MeetingRoomOperations {
  return {
    refreshParticipants: vi.fn(async () => {}),
    refreshRecordings: vi.fn(async () => {}),
    setHandRaised: vi.fn(async () => {}),
    setAdmission: vi.fn(async () => {}),
    removeParticipant: vi.fn(async () => {}),
    startRecording: vi.fn(async () => {}),
    stopRecording: vi.fn(async () => {}),
    renewAuthority: vi.fn(async () => authority()),
    leave: vi.fn(),
    ...patch,
  };
}

function session(sdk = fakeSdk(), grant = authority(), ops = operations()) {
  const loadRuntime = vi.fn(async () => sdk.Client);
  const room = new MeetingRoomSession({
    authority: grant,
    membershipId: "mem-1",
    displayName: "Ana Berg",
    operations: ops,
    text: (text) => pick("de", text),
    loadRuntime,
    nativeShell: true,
  });
  return { room, sdk, ops, loadRuntime };
}

let devices: FakeDevices;
beforeEach(() => {
  vi.useFakeTimers({ now: NOW });
  devices = installFakeMedia();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakeMedia();
});

describe("joining", () => {
  it("joins the meeting through the room's endpoint as publisher and is connected", async () => {
    const { room, sdk } = session();
    await room.join();
    expect(room.state.phase).toBe("connected");
    expect(sdk.constructed).toHaveBeenCalledWith(
      expect.objectContaining({ userId: "mem-1", displayName: "Ana Berg", backendEndpoints: ["https://media.fenro.cloud"] }),
    );
    expect(sdk.joinCall).toHaveBeenCalledWith("meet-1", {
      token: "token-1",
      joinUrl: "https://media.fenro.cloud/lb/v2/calls/room%207/join?role=publisher",
    });
    room.dispose();
  });

  it.each([
    ["a path without the room", { roomSessionEndpoint: "https://media.fenro.cloud/lb/v2/calls/other/join" }, "nicht an diesen Raum gebunden"],
    ["plain http", { roomSessionEndpoint: "http://media.fenro.cloud/lb/v2/calls/room%207/join" }, "nicht an diesen Raum gebunden"],
    ["a host that is no media host", { roomSessionEndpoint: "https://media.evil.test/lb/v2/calls/room%207/join" }, "nicht an diesen Raum gebunden"],
    ["a subscriber role", { role: "subscriber" }, "keine Publisher-Rolle"],
  ])("refuses an authority with %s before any client call", async (_case, patch, text) => {
    const { room, sdk, loadRuntime } = session(fakeSdk(), authority(patch));
    await room.join();
    expect(room.state).toMatchObject({ phase: "failed", error: expect.stringContaining(text) });
    expect(loadRuntime).not.toHaveBeenCalled();
    expect(sdk.constructed).not.toHaveBeenCalled();
    room.dispose();
  });

  it("loads the media client as the room opens; a failed early load is silent and tried again by the join", async () => {
    const sdk = fakeSdk();
    const loadRuntime = vi
      .fn<() => Promise<VideoClientConstructor>>()
      .mockRejectedValueOnce(new Error("Der Medienclient konnte nicht geladen werden."))
      .mockResolvedValue(sdk.Client);
    const room = new MeetingRoomSession({
      authority: authority(),
      membershipId: "mem-1",
      displayName: "Ana Berg",
      operations: operations(),
      text: (text) => pick("de", text),
      loadRuntime,
      nativeShell: true,
    });
    expect(loadRuntime).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(room.state).toMatchObject({ phase: "preview", error: "" });
    await room.join();
    expect(loadRuntime).toHaveBeenCalledTimes(2);
    expect(room.state.phase).toBe("connected");
    room.dispose();
  });

  it("leaving while the join is pending is silent and ends what the join created", async () => {
    let release = () => {};
    const sdk = fakeSdk(new Promise<void>((resolve) => (release = resolve)));
    const { room, ops } = session(sdk);
    const joining = room.join();
    await vi.advanceTimersByTimeAsync(0);
    room.leave();
    release();
    await joining;
    expect(room.state.error).toBe("");
    expect(room.state.phase).not.toBe("failed");
    expect(sdk.meeting.dispose).toHaveBeenCalled();
    expect(ops.leave).toHaveBeenCalledTimes(1);
  });

  it("fetches a fresh authority first when the held one expired", async () => {
    const fresh = authority({ token: "token-2" });
    const renewAuthority = vi.fn(async (callback: (next: MeetingJoinAuthority) => Promise<void>) => {
      await callback(fresh);
      return fresh;
    });
    const { room, sdk } = session(fakeSdk(), authority({ expiresAtUtc: new Date(NOW - 1000).toISOString() }), operations({ renewAuthority }));
    await room.join();
    expect(renewAuthority).toHaveBeenCalledWith(expect.any(Function), true);
    expect(sdk.joinCall).toHaveBeenCalledWith("meet-1", expect.objectContaining({ token: "token-2" }));
    room.dispose();
  });
});

describe("the live connection", () => {
  it("fails after 30 seconds of reconnecting without a connected report", async () => {
    const { room, sdk } = session();
    await room.join();
    sdk.meeting.emit("transportStateChange", { state: "disconnected" });
    expect(room.state.phase).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(29_999);
    expect(room.state.phase).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(1);
    expect(room.state).toMatchObject({ phase: "failed", error: "Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut." });
    expect(sdk.meeting.dispose).toHaveBeenCalled();
  });

  it("going offline reconnects within the limit: back online it is connected, offline for good it fails", async () => {
    const { room, sdk } = session();
    await room.join();
    window.dispatchEvent(new Event("offline"));
    expect(room.state.phase).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(10_000);
    window.dispatchEvent(new Event("online"));
    expect(room.state.phase).toBe("connected");
    window.dispatchEvent(new Event("offline"));
    await vi.advanceTimersByTimeAsync(30_000);
    expect(room.state).toMatchObject({ phase: "failed", error: "Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut." });
    expect(sdk.meeting.dispose).toHaveBeenCalled();
  });

  it("media that never connects (blocked UDP) ends as a lost connection, and \"Erneut verbinden\" joins anew", async () => {
    const kit = testVideoClient();
    const { room } = session({ Client: kit.Client as unknown as VideoClientConstructor } as never);
    await room.media.prepare();
    await room.join();
    expect(room.state.phase).toBe("connected");
    const [pc] = kit.connections();
    pc.moveTo("connecting");
    pc.moveTo("failed");
    expect(room.state.phase).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(30_000);
    expect(room.state).toMatchObject({ phase: "failed", error: "Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut." });
    expect(kit.sessions[0].closed).toBe(true);
    await room.join();
    expect(room.state).toMatchObject({ phase: "connected", error: "" });
    expect(kit.calls).toHaveLength(2);
    room.dispose();
    kit.restore();
  });

  it("a connected report in time stops the limit", async () => {
    const { room, sdk } = session();
    await room.join();
    sdk.meeting.emit("isConnected", false);
    await vi.advanceTimersByTimeAsync(20_000);
    sdk.meeting.emit("transportStateChange", "connected");
    await vi.advanceTimersByTimeAsync(20_000);
    expect(room.state.phase).toBe("connected");
    room.dispose();
  });
});

describe("authority renewal", () => {
  const expiry = NOW + 120_500; // not on a whole second: the deadline is NOW + 120 s

  it("re-authorizes the live connection a minute before the whole-second deadline, before the screen keeps it", async () => {
    const next = authority({ token: "token-2", expiresAtUtc: new Date(NOW + 900_000).toISOString() });
    const order: string[] = [];
    const renewAuthority = vi.fn(async (callback: (value: MeetingJoinAuthority) => Promise<void>) => {
      await callback(next);
      order.push("screen keeps it");
      return next;
    });
    const { room, sdk } = session(fakeSdk(), authority({ expiresAtUtc: new Date(expiry).toISOString() }), operations({ renewAuthority }));
    sdk.meeting._request.mockImplementation(async () => {
      order.push("connection takes it");
      return { contract: "gateway-media-reauthorization-v1", roomId: "room 7", expiresAtUtc: new Date(NOW + 900_400).toISOString() };
    });
    await room.join();
    await vi.advanceTimersByTimeAsync(59_999);
    expect(renewAuthority).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(sdk.meeting._request).toHaveBeenCalledWith("JWT", { token: "token-2" });
    expect(order).toEqual(["connection takes it", "screen keeps it"]);
    expect(room.currentAuthority.token).toBe("token-2");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(room.state.phase).toBe("connected");
    room.dispose();
  });

  it("refuses a confirmation for another expiry second, retries within 5 seconds and fails at the deadline", async () => {
    const next = authority({ token: "token-2", expiresAtUtc: new Date(NOW + 900_000).toISOString() });
    const renewAuthority = vi.fn(async (callback: (value: MeetingJoinAuthority) => Promise<void>) => {
      await callback(next);
      return next;
    });
    const { room, sdk } = session(fakeSdk(), authority({ expiresAtUtc: new Date(expiry).toISOString() }), operations({ renewAuthority }));
    sdk.meeting._request.mockResolvedValue({
      contract: "gateway-media-reauthorization-v1",
      roomId: "room 7",
      expiresAtUtc: new Date(NOW + 901_000).toISOString(),
    });
    await room.join();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(renewAuthority).toHaveBeenCalledTimes(1);
    expect(room.currentAuthority.token).toBe("token-1");
    await vi.advanceTimersByTimeAsync(5_000);
    expect(renewAuthority).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(55_000);
    expect(room.state).toMatchObject({ phase: "failed", error: "Die Meeting-Berechtigung ist abgelaufen. Bitte tritt erneut bei." });
    room.dispose();
  });
});

// The room against the real video client: what goes out on the publisher's senders.
describe("a microphone the user muted stays muted", () => {
  async function mutedRoom(permissions = ["send-audio", "send-video"]) {
    const kit = testVideoClient();
    const { room } = session({ Client: kit.Client as unknown as VideoClientConstructor } as never, authority({ mediaPermissions: permissions }));
    await room.media.prepare();
    await room.media.toggle("audio");
    expect(room.state.media.micOn).toBe(false);
    return { room, kit };
  }
  const audioOut = (kit: ReturnType<typeof testVideoClient>) => kit.senders("audio").map((sender) => sender.track!.enabled);

  it.each([
    ["joining after \"Mikrofon aus\"", async () => {}],
    [
      "turning the camera on",
      async (room: MeetingRoomSession) => {
        await room.media.toggle("video");
        await room.media.toggle("video");
      },
    ],
    ["switching the camera", (room: MeetingRoomSession) => room.media.switchDevice("video", "cam-2")],
    ["switching the microphone", (room: MeetingRoomSession) => room.media.switchDevice("audio", "mic-2")],
  ])("%s", async (_case, step) => {
    const { room, kit } = await mutedRoom();
    await room.join();
    await step(room);
    expect(room.state.phase).toBe("connected");
    expect(audioOut(kit)).toEqual([false]);
    expect(kit.senders("video").map((sender) => sender.track!.enabled)).toEqual([true]);
    room.dispose();
    kit.restore();
  });

  it("turning on a camera that could not be prepared captures it and leaves the microphone muted", async () => {
    devices.next.video.push(namedError("NotReadableError"));
    const { room, kit } = await mutedRoom();
    await room.join();
    await room.media.toggle("video");
    expect(room.state.media).toMatchObject({ micOn: false, camOn: true });
    expect(audioOut(kit)).toEqual([false]);
    room.dispose();
    kit.restore();
  });

  it("\"Erneut verbinden\" after a lost connection", async () => {
    const { room, kit } = await mutedRoom();
    await room.join();
    kit.sessions[0].close();
    expect(room.state.phase).toBe("failed");
    await room.join();
    expect(room.state).toMatchObject({ phase: "connected", error: "" });
    expect(kit.calls).toHaveLength(2);
    expect(audioOut(kit)).toEqual([false]);
    room.dispose();
    kit.restore();
  });
});

describe("a screen share stopped while it is still being published", () => {
  const LOST = "Die Meeting-Verbindung wurde unterbrochen. Bitte verbinde dich erneut.";
  type Kit = ReturnType<typeof testVideoClient>;

  it.each([
    ["by the system's stop button", (_kit: Kit, track: FakeTrack) => track.end(), ""],
    ["by a lost connection", (kit: Kit) => kit.sessions[0].close(), LOST],
  ])("%s shows as not running, also after \"Erneut verbinden\"", async (_case, stop, error) => {
    const kit = testVideoClient();
    const { room } = session({ Client: kit.Client as unknown as VideoClientConstructor } as never);
    await room.join();
    const release = kit.hold("publish");
    const sharing = room.media.toggleScreen();
    await vi.advanceTimersByTimeAsync(0);
    expect(room.state.media.deviceAction).toBe("screen");
    stop(kit, room.state.media.screenStream!.getVideoTracks()[0] as unknown as FakeTrack);
    release();
    await sharing;
    await vi.advanceTimersByTimeAsync(0);
    expect(room.state.media).toMatchObject({ sharing: false, screenStream: null, deviceAction: "none" });
    expect(room.state.error).toBe(error);
    // Nothing of the share is still sent.
    expect(kit.connections().map((pc) => pc.connectionState)).toEqual(["closed"]);

    if (room.state.phase === "failed") await room.join();
    expect(room.state.phase).toBe("connected");
    expect(room.state.media).toMatchObject({ sharing: false, deviceAction: "none" });
    room.dispose();
    kit.restore();
  });
});
