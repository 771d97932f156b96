import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { pick } from "../../localeText";
import { LocalMedia } from "./localMedia";
import type { MediaRoomHost } from "./localMedia";
import type { MeetingPublisher } from "./republish";
import { FakeTrack, fakePublisher, installFakeMedia, namedError, removeFakeMedia } from "./fakeMediaDevices";
import type { FakeDevices } from "./fakeMediaDevices";

let devices: FakeDevices;
beforeEach(() => {
  devices = installFakeMedia();
});
afterEach(() => removeFakeMedia());

function room(permissions: string[], publisher: MeetingPublisher | null = null) {
  const errors: string[] = [];
  const ended: string[] = [];
  const host: MediaRoomHost & { current: MeetingPublisher | null } = {
    current: publisher,
    permissions: () => permissions,
    stopped: () => false,
    publisher: () => host.current,
    showError: (text) => errors.push(text),
    endConnection: (text) => {
      ended.push(text);
      host.current = null;
    },
    screenShared: () => {},
    changed: () => {},
    text: (text) => pick("de", text),
  };
  return { media: new LocalMedia(host), errors, ended, host };
}

const kinds = () => devices.getUserMedia.mock.calls.map(([constraints]) => (constraints.audio ? "audio" : "video"));

describe("preparing media", () => {
  it("captures only the microphone with send-audio and leaves the camera off", async () => {
    const { media } = room(["send-audio"]);
    await media.prepare();
    expect(kinds()).toEqual(["audio"]);
    expect(media.state).toMatchObject({ micOn: true, camOn: false, prepared: true });
    expect(media.state.devices.microphones.map((device) => device.label)).toEqual(["Mikrofon 1", "Headset"]);
    expect(media.state.chosen).toMatchObject({ microphone: "mic-1", camera: "cam-1" });
  });

  it("joins with the microphone when the camera fails, naming both devices", async () => {
    devices.next.video.push(namedError("NotReadableError"));
    const { media, errors } = room(["send-audio", "send-video"]);
    await media.prepare();
    expect(media.state).toMatchObject({ micOn: true, camOn: false, prepared: true });
    expect(errors).toEqual([
      "Kamera ist nicht verfügbar. Du kannst mit Mikrofon beitreten und das Gerät später erneut aktivieren.",
    ]);
  });

  it.each([
    ["NotAllowedError", /nicht freigegeben/],
    ["NotFoundError", /keine verfügbare Kamera/],
    ["TrackStartError", /bereits von einer anderen Anwendung/],
    ["OverconstrainedError", /^OverconstrainedError$/],
  ])("shows the capture text for %s when nothing could be captured", async (name, text) => {
    devices.next.audio.push(namedError(name));
    devices.next.video.push(namedError(name));
    const { media, errors } = room(["send-audio", "send-video"]);
    await media.prepare();
    expect(media.state).toMatchObject({ micOn: false, camOn: false, prepared: false });
    expect(errors).toHaveLength(1);
    expect(errors[0]).toMatch(text);
  });

  it("turns the camera off with the system text when the system ends its track", async () => {
    const { media, errors } = room(["send-audio", "send-video"]);
    await media.prepare();
    const camera = media.state.localStream!.getVideoTracks()[0] as unknown as FakeTrack;
    camera.end();
    expect(media.state.camOn).toBe(false);
    expect(media.state.localStream!.getVideoTracks()).toHaveLength(0);
    expect(errors).toEqual([expect.stringContaining("Der Kamerazugriff wurde vom System beendet.")]);
  });
});

describe("microphone and camera buttons", () => {
  it("turning the microphone off only disables it, and on again re-enables it without a capture", async () => {
    const publisher = fakePublisher();
    const { media } = room(["send-audio"], publisher);
    await media.prepare();
    const track = media.state.localStream!.getAudioTracks()[0];
    await media.toggle("audio");
    expect(track.enabled).toBe(false);
    expect(media.state.micOn).toBe(false);
    await media.toggle("audio");
    expect(track.enabled).toBe(true);
    expect(media.state.micOn).toBe(true);
    expect(devices.getUserMedia).toHaveBeenCalledTimes(1);
    expect(publisher.calls).toEqual([]);
  });

  it("turning on a camera that was never captured captures and publishes it beside the microphone", async () => {
    const publisher = fakePublisher();
    const { media } = room(["send-audio"], publisher);
    await media.prepare();
    await media.toggle("video");
    expect(kinds()).toEqual(["audio", "video"]);
    expect(media.state.camOn).toBe(true);
    expect(publisher.published()!.getTracks().map((track) => track.kind)).toEqual(["audio", "video"]);
    expect(publisher.calls).toEqual(["getStream main", "setStream main", "enableAudio main", "enableVideo main"]);
  });
});

describe("republishing", () => {
  it("puts the previous stream back when a device switch fails to publish", async () => {
    let failing = false;
    const publisher = fakePublisher((call) => {
      if (!failing || call !== "enableVideo") return null;
      failing = false;
      return new Error("gateway refused");
    });
    const { media, errors, ended } = room(["send-audio", "send-video"], publisher);
    await media.prepare();
    await media.republish(media.state.localStream);
    const before = media.state.localStream!;
    failing = true;
    publisher.calls.length = 0;
    await media.switchDevice("video", "cam-2");
    expect(media.state.localStream).toBe(before);
    expect(media.state.chosen.camera).toBe("cam-1");
    expect(publisher.published()).toBe(before);
    expect(errors).toEqual(["gateway refused"]);
    expect(ended).toEqual([]);
    expect((devices.captured.at(-1) as FakeTrack).readyState).toBe("ended");
  });

  it("ends the connection with the device-change text when the rollback fails too", async () => {
    let failing = false;
    const publisher = fakePublisher((call) => (failing && call === "setStream" ? new Error("gateway gone") : null));
    const { media, ended } = room(["send-audio", "send-video"], publisher);
    await media.prepare();
    await media.republish(media.state.localStream);
    failing = true;
    await media.switchDevice("video", "cam-2");
    expect(ended).toEqual([
      "Der Gerätewechsel war unvollständig. Die Meeting-Verbindung wurde sicher beendet; verbinde dich erneut.",
    ]);
    expect(media.state.deviceAction).toBe("none");
  });
});

describe("screen sharing", () => {
  it("publishes the display as the screen stream and withdraws it when stopped", async () => {
    const publisher = fakePublisher();
    const { media } = room(["send-screen"], publisher);
    await media.toggleScreen();
    expect(media.state.sharing).toBe(true);
    expect(devices.getDisplayMedia).toHaveBeenCalledWith({ video: { frameRate: { ideal: 15, max: 30 } }, audio: false });
    await media.toggleScreen();
    expect(media.state).toMatchObject({ sharing: false, screenStream: null });
    expect(publisher.calls).toEqual(["setStream screen", "enableVideo screen", "disableVideo screen"]);
  });

  it.each([
    ["AbortError", null],
    ["NotAllowedError", /Die Bildschirmfreigabe wurde nicht gestartet/],
    ["NotReadableError", /Der ausgewählte Bildschirm/],
    ["InvalidStateError", /konnte nicht gestartet werden/],
  ])("a picker failing with %s shows its text", async (name, text) => {
    devices.getDisplayMedia.mockRejectedValueOnce(namedError(name, "Invalid state"));
    const { media, errors } = room(["send-screen"], fakePublisher());
    await media.toggleScreen();
    expect(media.state.sharing).toBe(false);
    if (text === null) expect(errors).toEqual([]);
    else expect(errors).toEqual([expect.stringMatching(text)]);
  });

  it("offers nothing without send-screen or before joining", async () => {
    await room(["send-audio"], fakePublisher()).media.toggleScreen();
    await room(["send-screen"], null).media.toggleScreen();
    expect(devices.getDisplayMedia).not.toHaveBeenCalled();
  });
});
