import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeMedia, removeFakeMedia } from "../media/fakeMediaDevices";
import { FakeEmitter, fakeSdk } from "./fakeVideoClient";
import { MeetingLiveRoom } from "./MeetingLiveRoom";
import type { MeetingRoomOperations } from "./meetingRoomTypes";

const operations = (): MeetingRoomOperations => ({
  refreshParticipants: vi.fn(async () => {}),
  refreshRecordings: vi.fn(async () => {}),
  setHandRaised: vi.fn(async () => {}),
  setAdmission: vi.fn(async () => {}),
  removeParticipant: vi.fn(async () => {}),
  startRecording: vi.fn(async () => {}),
  stopRecording: vi.fn(async () => {}),
  renewAuthority: vi.fn(),
  leave: vi.fn(),
});

let sdk: ReturnType<typeof fakeSdk>;
beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "play").mockResolvedValue();
  installFakeMedia();
  sdk = fakeSdk();
  // The runtime is on the page already.
  (window as { VideoClient?: unknown }).VideoClient = sdk.Client;
  const script = document.createElement("script");
  script.dataset.fenroSrc = "/call/vendor/videoclient-full.js";
  script.dataset.loaded = "true";
  document.head.appendChild(script);
});
afterEach(() => {
  cleanup();
  document.head.querySelector("script[data-fenro-src]")?.remove();
  delete (window as { VideoClient?: unknown }).VideoClient;
  removeFakeMedia();
  vi.restoreAllMocks();
});

const peer = (userId: string, streamName: string) =>
  Object.assign(new FakeEmitter(), { userId, displayName: "", players: [{ id: `${userId}-${streamName}`, streamName, attachTo: () => {} }] });

function Room({ ops }: { ops: MeetingRoomOperations }) {
  return (
    <MeetingLiveRoom
      authority={{
        meetingId: "meet-1",
        roomId: "room-1",
        token: "t",
        expiresAtUtc: new Date(Date.now() + 3_600_000).toISOString(),
        roomSessionEndpoint: "https://media.fenro.cloud/lb/v2/calls/room-1/join",
        role: "publisher",
        mediaPermissions: ["send-audio", "send-video"],
      }}
      membershipId="mem-1"
      displayName="Ana Berg"
      meetingTitle="Planung"
      workspaceName="Nordlicht"
      participants={[{ membershipId: "mem-2", role: "organizer", response: "accepted", admissionStatus: "notRequired", handRaisedAtUtc: null }]}
      recordings={[]}
      members={[{ membershipId: "mem-2", workspaceId: "w", userId: "u2", displayName: "Lena Vogt", role: "member", status: "active", authorizationVersion: 1 }]}
      canManageRecording={false}
      canManageParticipants={false}
      operations={ops}
    />
  );
}

const renderRoom = (ops: MeetingRoomOperations) => render(<Room ops={ops} />);

// The meetings list behind the room: its join button opens the room, and leaving closes it.
function MeetingList() {
  const [open, setOpen] = useState(false);
  const [ops] = useState(() => ({ ...operations(), leave: vi.fn(() => setOpen(false)) }));
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Beitreten
      </button>
      <button type="button">Beenden</button>
      {open ? <Room ops={ops} /> : null}
    </>
  );
}

describe("meeting room dialog", () => {
  it("joins listen-only, shows the others and their screen in focus, and M turns the microphone on", async () => {
    const ops = operations();
    renderRoom(ops);
    const room = await screen.findByTestId("workspace-meeting-room");
    expect(room.getAttribute("data-phase")).toBe("preview");
    fireEvent.click(screen.getByRole("button", { name: "Nur zuhören" }));
    await screen.findByText("1 im Raum");
    expect(sdk.meeting.setStream).not.toHaveBeenCalled();

    act(() => {
      sdk.meeting.emit("peerAdded", { peer: peer("mem-2", "main") });
      sdk.meeting.emit("peerAdded", { peer: peer("mem-3", "screen") });
    });
    expect(screen.getByText("3 im Raum")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Lena Vogt fokussieren" })).toBeTruthy();
    const stage = room.querySelector(".meeting-stage")!;
    expect(stage.getAttribute("data-layout")).toBe("focus");
    expect(stage.querySelector(".meeting-tile--focused")!.getAttribute("data-kind")).toBe("screen");
    expect(screen.getByText("mem-3 präsentiert")).toBeTruthy();

    await act(async () => {
      fireEvent.keyDown(window, { key: "m" });
    });
    await vi.waitFor(() => expect(sdk.meeting.enableAudio).toHaveBeenCalled());
    expect(screen.getByRole("button", { name: "Mikrofon stummschalten" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Meeting verlassen" }));
    expect(ops.leave).toHaveBeenCalledTimes(1);
    expect(sdk.meeting.dispose).toHaveBeenCalled();
  });

  it("plays the remote tiles through the chosen speaker, and through the system device again once a chosen speaker fails", async () => {
    // The output each media element plays through; the probe of a broken speaker fails.
    const sinks = new Map<HTMLMediaElement, string>();
    Object.defineProperty(HTMLMediaElement.prototype, "setSinkId", {
      configurable: true,
      value: async function (this: HTMLMediaElement, id: string) {
        if (id === "spk-broken") throw Object.assign(new Error("gone"), { name: "NotFoundError" });
        sinks.set(this, id);
      },
    });
    const listed = await navigator.mediaDevices.enumerateDevices();
    navigator.mediaDevices.enumerateDevices = async () => [
      ...listed,
      { kind: "audiooutput", deviceId: "spk-1", label: "Boxen" } as MediaDeviceInfo,
      { kind: "audiooutput", deviceId: "spk-broken", label: "Kopfhörer" } as MediaDeviceInfo,
    ];
    try {
      const { container } = renderRoom(operations());
      fireEvent.click(await screen.findByRole("button", { name: "Mikrofon und Kamera vorbereiten" }));
      fireEvent.click(await screen.findByRole("button", { name: "Jetzt beitreten" }));
      await screen.findByText("1 im Raum");
      act(() => sdk.meeting.emit("peerAdded", { peer: peer("mem-2", "main") }));
      const tile = container.querySelector<HTMLVideoElement>('[data-tile-id="mem-2-main"] video')!;
      await vi.waitFor(() => expect(sinks.get(tile)).toBe("spk-1"));

      fireEvent.click(screen.getByRole("button", { name: "Geräteeinstellungen" }));
      fireEvent.change(screen.getByRole("combobox", { name: "Lautsprecher auswählen" }), { target: { value: "spk-broken" } });
      await screen.findByText("Der gewählte Lautsprecher ist nicht verfügbar. Die Audioausgabe verwendet wieder das Systemgerät.");
      await vi.waitFor(() => expect(sinks.get(tile)).toBe(""));
    } finally {
      delete (HTMLMediaElement.prototype as { setSinkId?: unknown }).setSinkId;
    }
  });
});

describe("meeting room focus", () => {
  it.each([
    ["leaving with its button", "Meeting verlassen"],
    ["Escape before joining", "Escape"],
  ])("takes focus over the list, keeps it through joining, and gives it back on %s", async (_case, leave) => {
    render(<MeetingList />);
    const join = screen.getByRole("button", { name: "Beitreten" });
    join.focus();
    fireEvent.click(join);
    const room = await screen.findByRole("dialog", { name: "Planung" });
    expect(document.activeElement).toBe(room);
    // The list's "Beenden" behind the room can never take focus.
    screen.getByRole("button", { name: "Beenden" }).focus();
    expect(room.contains(document.activeElement)).toBe(true);

    if (leave === "Escape") {
      fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    } else {
      const listen = screen.getByRole("button", { name: "Nur zuhören" });
      listen.focus();
      fireEvent.click(listen);
      await screen.findByText("1 im Raum");
      // The pre-join stage went with the focused button: the room holds focus.
      expect(document.activeElement).toBe(room);
      fireEvent.keyDown(room, { key: "Tab", shiftKey: true });
      expect(room.contains(document.activeElement)).toBe(true);
      fireEvent.click(screen.getByRole("button", { name: leave }));
    }
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(join);
  });
});
