import { describe, expect, it, vi } from "vitest";

import { MEETING_CONTEXT_INACTIVE, ROOM_NOT_BOUND, checkMeetingJoinAuthority, renewMeetingAuthority } from "./joinAuthority";
import { INVALID_MONTH, isMeetingMonth, meetingMonthWindow, shiftMeetingMonth } from "./meetingMonth";
import type { Meeting, MeetingJoinAuthority, MeetingParticipant } from "./meetingRecords";
import { decideMeetingJoin, isInMeetingJoinWindow } from "./meetingRules";
import { PendingMeetingCommand } from "./pendingMeetingCommand";
import type { MeetingCommandContent } from "./pendingMeetingCommand";
import { meetingRecord } from "./meetingTestRecords";
import { UNTRUSTED_RECORDING_URL, checkRecordingDownload } from "./recordingDownload";

const meeting = (over: Partial<Meeting> = {}) => meetingRecord("m1", over);

describe("the meeting join window", () => {
  const start = Date.parse("2024-05-10T20:00:00.000Z");
  const end = Date.parse("2024-05-10T22:00:00.000Z");
  const MIN = 60_000;
  it.each([
    ["a minute before the 15 minutes", start - 16 * MIN, "scheduled", false],
    ["exactly 15 minutes before the start", start - 15 * MIN, "scheduled", true],
    ["during the meeting", start + 30 * MIN, "live", true],
    ["exactly 4 hours after the end (22:00 until 02:00)", end + 240 * MIN, "live", true],
    ["a minute beyond 4 hours after the end", end + 241 * MIN, "scheduled", false],
    ["an ended meeting inside the times", start, "ended", false],
    ["a cancelled meeting inside the times", start, "cancelled", false],
  ])("%s", (_, now, status, joinable) => {
    expect(isInMeetingJoinWindow(meeting({ status }), now)).toBe(joinable);
  });
});

describe("the meeting month", () => {
  it.each([
    ["1900-01", true],
    ["9998-12", true],
    ["1899-12", false],
    ["9999-01", false],
    ["2024-00", false],
    ["2024-13", false],
    ["10000-01", false],
    ["2024-5", false],
    [" 2024-05", false],
  ])("%s is valid: %s", (month, valid) => {
    expect(isMeetingMonth(month)).toBe(valid);
  });

  it("reads from 4 hours before local midnight of the first day until local midnight of the next month", () => {
    const { fromUtc, toUtc } = meetingMonthWindow("2024-12");
    expect(fromUtc).toBe(new Date(new Date(2024, 11, 1).getTime() - 14_400_000).toISOString());
    expect(toUtc).toBe(new Date(2025, 0, 1).toISOString());
    expect(() => meetingMonthWindow("2024-13")).toThrow(INVALID_MONTH);
  });

  it("steps across years and stops at the ends of the range", () => {
    expect(shiftMeetingMonth("2024-12", 1)).toBe("2025-01");
    expect(shiftMeetingMonth("2024-01", -1)).toBe("2023-12");
    expect(shiftMeetingMonth("1900-01", -1)).toBeNull();
    expect(shiftMeetingMonth("9998-12", 1)).toBeNull();
  });
});

describe("the join decision", () => {
  const entry = (over: Partial<MeetingParticipant>): MeetingParticipant => ({
    membershipId: "me",
    role: "attendee",
    response: "accepted",
    admissionStatus: "notRequired",
    handRaisedAtUtc: null,
    ...over,
  });
  it.each([
    ["declined, without a lobby", false, entry({ response: "declined" }), "declined"],
    ["declined, with a lobby and admitted", true, entry({ response: "declined", admissionStatus: "admitted" }), "declined"],
    ["no lobby and no entry", false, undefined, "join"],
    ["lobby, admitted", true, entry({ admissionStatus: "admitted" }), "join"],
    ["lobby, not required", true, entry({ admissionStatus: "notRequired" }), "join"],
    ["lobby, waiting", true, entry({ admissionStatus: "waiting" }), "wait"],
    ["lobby, rejected", true, entry({ admissionStatus: "rejected" }), "request"],
    ["lobby, no entry", true, undefined, "request"],
  ] as const)("%s", (_, lobbyEnabled, own, decision) => {
    expect(decideMeetingJoin(meeting({ lobbyEnabled }), own)).toBe(decision);
  });
});

describe("PendingMeetingCommand", () => {
  const content = (over: Partial<MeetingCommandContent> = {}): MeetingCommandContent => ({
    title: "Besprechung",
    description: "",
    startsAtUtc: "2024-05-10T10:00:00.000Z",
    endsAtUtc: "2024-05-10T11:00:00.000Z",
    visibility: "workspace",
    channelId: null,
    channelScoped: false,
    startImmediately: true,
    recurrence: null,
    participantMembershipIds: [],
    lobbyEnabled: false,
    ...over,
  });

  it("sends a retried instant meeting again with its id and earlier times, and a changed one anew", () => {
    let n = 0;
    const pending = new PendingMeetingCommand(() => `id-${++n}`);
    const first = pending.prepare(content(), true);
    const retry = pending.prepare(content({ startsAtUtc: "2024-05-10T10:05:00.000Z", endsAtUtc: "2024-05-10T11:05:00.000Z" }), true);
    expect(retry).toEqual(first);
    expect(retry.startsAtUtc).toBe("2024-05-10T10:00:00.000Z");
    expect(pending.prepare(content({ title: "Andere" }), true).clientRequestId).toBe("id-2");
    pending.forget();
    expect(pending.prepare(content({ title: "Andere" }), true).clientRequestId).toBe("id-3");
  });

  it("compares a scheduled meeting's real times", () => {
    let n = 0;
    const pending = new PendingMeetingCommand(() => `id-${++n}`);
    pending.prepare(content({ startImmediately: false }), false);
    expect(pending.prepare(content({ startImmediately: false }), false).clientRequestId).toBe("id-1");
    expect(pending.prepare(content({ startImmediately: false, startsAtUtc: "2024-05-10T09:00:00.000Z" }), false).clientRequestId).toBe("id-2");
  });
});

describe("the recording download address", () => {
  const NOW = Date.parse("2024-05-10T10:00:00Z");
  const plan = (downloadUrl: string, over: Record<string, string> = {}) => ({
    recordingId: "rec-1",
    downloadUrl,
    expiresAtUtc: "2024-05-10T10:05:00Z",
    ...over,
  });
  const object = "/recordings/rec-1.mp4?X-Amz-Signature=abc";
  it.each([
    ["the global virtual-hosted host", `https://tavelo-workspaces.s3.amazonaws.com${object}`, true],
    ["the regional host", `https://tavelo-workspaces.s3.eu-central-1.amazonaws.com${object}`, true],
    ["the dashed regional host", `https://tavelo-workspaces.s3-eu-central-1.amazonaws.com${object}`, true],
    ["a host that only begins with the bucket's S3 prefix", `https://tavelo-workspaces.s3.attacker.example${object}`, false],
    ["a dashed prefix on another domain", `https://tavelo-workspaces.s3-x.attacker.example${object}`, false],
    ["another bucket", `https://other.s3.amazonaws.com${object}`, false],
    ["plain http", `http://tavelo-workspaces.s3.amazonaws.com${object}`, false],
    ["a user name", `https://me@tavelo-workspaces.s3.amazonaws.com${object}`, false],
    ["a user name and password", `https://me:pw@tavelo-workspaces.s3.amazonaws.com${object}`, false],
    ["a fragment", `https://tavelo-workspaces.s3.amazonaws.com${object}#x`, false],
    ["an empty fragment", `https://tavelo-workspaces.s3.amazonaws.com${object}#`, false],
    ["no address", "not a url", false],
  ])("%s", (_, url, trusted) => {
    const check = () => checkRecordingDownload(plan(url), "rec-1", NOW);
    if (trusted) expect(check()).toBe(new URL(url).toString());
    else expect(check).toThrow(UNTRUSTED_RECORDING_URL);
  });

  it("refuses a plan for another recording and an expired one", () => {
    const url = `https://tavelo-workspaces.s3.amazonaws.com${object}`;
    expect(() => checkRecordingDownload(plan(url, { recordingId: "rec-2" }), "rec-1", NOW)).toThrow(UNTRUSTED_RECORDING_URL);
    expect(() => checkRecordingDownload(plan(url, { expiresAtUtc: "2024-05-10T10:00:00Z" }), "rec-1", NOW)).toThrow(UNTRUSTED_RECORDING_URL);
    expect(() => checkRecordingDownload(plan(url, { expiresAtUtc: "" }), "rec-1", NOW)).toThrow(UNTRUSTED_RECORDING_URL);
  });
});

const authority = (over: Partial<MeetingJoinAuthority> = {}): MeetingJoinAuthority => ({
  meetingId: "m 1",
  roomId: "room 1",
  token: "tok-1",
  expiresAtUtc: "2024-05-10T10:10:00Z",
  roomSessionEndpoint: "https://media.fenro.cloud/v1/meeting-rooms/room%201/session",
  role: "publisher",
  mediaPermissions: ["send-audio", "send-video"],
  ...over,
});

describe("the join authority's room session endpoint", () => {
  it.each([
    ["the media service", "https://media.fenro.cloud/v1/meeting-rooms/room%201/session", true],
    ["a media gateway", "https://gw2.media.fenro.cloud/rooms/room%201", true],
    ["another host whose path names the room", "https://attacker.example/v1/meeting-rooms/room%201/session", false],
    ["a host that ends like a media host", "https://evilmedia.fenro.cloud/room%201", false],
    ["plain http", "http://media.fenro.cloud/room%201", false],
    ["a port", "https://media.fenro.cloud:8443/room%201", false],
    ["a user name", "https://x@media.fenro.cloud/room%201", false],
    ["a path without the room", "https://media.fenro.cloud/v1/meeting-rooms/other/session", false],
    ["the room only in the query", "https://media.fenro.cloud/session?room=room%201", false],
  ])("%s", (_, roomSessionEndpoint, bound) => {
    const check = () => checkMeetingJoinAuthority(authority({ roomSessionEndpoint }));
    if (bound) expect(check().roomSessionEndpoint).toBe(roomSessionEndpoint);
    else expect(check).toThrow(ROOM_NOT_BOUND);
  });
});

describe("renewing the join authority", () => {
  const BASE = "/api/workspaces/v1/ws-1/meetings";

  function renewal(open: MeetingJoinAuthority | null, reply: MeetingJoinAuthority) {
    const state = { open, order: [] as string[] };
    const request = vi.fn(async (method: string, path: string, body?: unknown) => {
      state.order.push(`${method} ${path} ${JSON.stringify(body)}`);
      return reply;
    });
    return {
      state,
      request,
      deps: {
        request: request as never,
        basePath: BASE,
        current: () => state.open,
        adopt: (next: MeetingJoinAuthority, previousToken: string) => {
          state.order.push(`adopt ${next.token}`);
          if (state.open?.token === previousToken) state.open = next;
        },
      },
    };
  }

  it("hands the new authority to the room before the screen keeps it", async () => {
    const next = authority({ token: "tok-2" });
    const { state, deps } = renewal(authority(), next);
    await renewMeetingAuthority(deps, (given) => void state.order.push(`callback ${given.token}`));
    expect(state.order).toEqual([`POST ${BASE}/m%201/renew-authority {"previousToken":"tok-1"}`, "callback tok-2", "adopt tok-2"]);
    expect(state.open?.token).toBe("tok-2");
  });

  it("asks an expired breakout authority for a fresh join of the same room", async () => {
    const { state, deps } = renewal(authority({ breakoutRoomId: "b/1" }), authority({ token: "tok-2", breakoutRoomId: "b/1" }));
    await renewMeetingAuthority(deps, () => {}, true);
    expect(state.order[0]).toBe(`POST ${BASE}/m%201/breakouts/b%2F1/join-authority {}`);
  });

  it("keeps an authority that changed meanwhile, and keeps the old one when the room refuses the new", async () => {
    const { state, deps } = renewal(authority(), authority({ token: "tok-2" }));
    await renewMeetingAuthority(deps, () => {
      state.open = authority({ token: "tok-3" });
    });
    expect(state.open?.token).toBe("tok-3");

    const refused = renewal(authority(), authority({ token: "tok-2" }));
    await expect(
      renewMeetingAuthority(refused.deps, () => {
        throw new Error("Meeting operation cancelled");
      }),
    ).rejects.toThrow("Meeting operation cancelled");
    expect(refused.state.open?.token).toBe("tok-1");
  });

  it("fails without an open room, and refuses a renewed authority bound to another host", async () => {
    const closed = renewal(null, authority());
    await expect(renewMeetingAuthority(closed.deps, () => {})).rejects.toThrow(MEETING_CONTEXT_INACTIVE);
    expect(closed.request).not.toHaveBeenCalled();

    const moved = renewal(authority(), authority({ token: "tok-2", roomSessionEndpoint: "https://attacker.example/room%201" }));
    const callback = vi.fn();
    await expect(renewMeetingAuthority(moved.deps, callback)).rejects.toThrow(ROOM_NOT_BOUND);
    expect(callback).not.toHaveBeenCalled();
    expect(moved.state.open?.token).toBe("tok-1");
  });
});
