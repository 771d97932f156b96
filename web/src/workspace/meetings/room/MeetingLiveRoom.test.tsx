import { act, fireEvent, render, screen } from "@testing-library/react";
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
  document.head.querySelector("script[data-fenro-src]")?.remove();
  delete (window as { VideoClient?: unknown }).VideoClient;
  removeFakeMedia();
  vi.restoreAllMocks();
});

const peer = (userId: string, streamName: string) =>
  Object.assign(new FakeEmitter(), { userId, displayName: "", players: [{ id: `${userId}-${streamName}`, streamName, attachTo: () => {} }] });

describe("meeting room dialog", () => {
  it("joins listen-only, shows the others and their screen in focus, and M turns the microphone on", async () => {
    const ops = operations();
    render(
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
      />,
    );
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
});
