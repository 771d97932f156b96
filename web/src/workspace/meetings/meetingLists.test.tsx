// The meetings screen's participant and recording lists: bounded full reads for the inspector,
// one page for the live room, and only the latest answer applied.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../testing/areaTestStore";
import type { AreaRoute } from "../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import type { MeetingParticipant } from "./meetingRecords";
import { MAX_MEETING_PAGES } from "./meetingsApi";
import { MeetingsScreen } from "./MeetingsScreen";
import { meetingRecord } from "./meetingTestRecords";
import type { MeetingRoomProps } from "./room/meetingRoomTypes";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));
// The live room as the screen hands it its lists and operations.
const room = vi.hoisted(() => ({ props: null as MeetingRoomProps | null }));
vi.mock("./room/MeetingLiveRoom", () => ({
  MeetingLiveRoom: (props: MeetingRoomProps) => {
    room.props = props;
    return <div role="dialog" aria-label="live room" />;
  },
}));

const BASE = "/api/workspaces/v1/ws-1/meetings";
const NOW = new Date("2024-05-10T10:00:00");
const at = (minutes: number) => new Date(NOW.getTime() + minutes * 60_000).toISOString();
const live = meetingRecord("live", { status: "live", startsAtUtc: at(-30), endsAtUtc: at(30) });
const participant = (membershipId: string, handRaisedAtUtc: string | null = null): MeetingParticipant => ({
  membershipId,
  role: "attendee",
  response: "accepted",
  admissionStatus: "notRequired",
  handRaisedAtUtc,
});

function mount(prefixRoutes: Record<string, AreaRoute>, routes: Record<string, AreaRoute> = {}) {
  const current = member("m-me", "member", "Mara Lind");
  const fake = areaStore({
    current,
    members: [current],
    routes,
    prefixRoutes: {
      [`GET ${BASE}/window`]: () => ({ items: [live] }),
      [`GET ${BASE}/live/breakouts`]: () => ({ rooms: [], assignments: [] }),
      [`POST ${BASE}/live/join-authority`]: () => ({
        meetingId: "live",
        roomId: "room-live",
        token: "t",
        expiresAtUtc: at(10),
        roomSessionEndpoint: "https://media.fenro.cloud/lb/v2/calls/room-live/join",
        role: "publisher",
        mediaPermissions: [],
      }),
      ...prefixRoutes,
    },
  });
  store.current = fake.value;
  render(<MeetingsScreen />);
  return fake;
}
const gets = (fake: ReturnType<typeof mount>, list: string) => fake.requests.filter((r) => r.method === "GET" && r.path.includes(`/${list}`));
// A service that names a new next page every time.
const endless = (make: (n: number) => unknown) => {
  let n = 0;
  return () => ({ items: [make((n += 1))], nextCursor: `next-${n}` });
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
  room.props = null;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("meeting lists", () => {
  it("the inspector reads a list that never ends up to its page bound and says it stopped there", async () => {
    const fake = mount({
      [`GET ${BASE}/live/participants`]: endless((n) => participant(`m-${n}`)),
      [`GET ${BASE}/live/recordings`]: endless((n) => ({ recordingId: `r-${n}`, status: "available" })),
    });
    fireEvent.click(await screen.findByRole("button", { name: "Meeting live" }));
    expect(await screen.findByText(`Es werden die ersten ${MAX_MEETING_PAGES} Teilnehmer angezeigt; die Liste wurde nicht vollständig gelesen.`)).toBeTruthy();
    expect(screen.getByText(`Es werden die ersten ${MAX_MEETING_PAGES} Aufzeichnungen angezeigt; die Liste wurde nicht vollständig gelesen.`)).toBeTruthy();
    expect([gets(fake, "participants").length, gets(fake, "recordings").length]).toEqual([MAX_MEETING_PAGES, MAX_MEETING_PAGES]);
  });

  it("the live room reads one page, and an older answer never overwrites a newer one", async () => {
    const older = deferred<unknown>();
    const answers: Array<() => unknown> = [
      () => ({ items: [participant("m-me")], nextCursor: null }),
      () => older.promise,
      () => ({ items: [participant("m-me", at(0))], nextCursor: "more" }),
    ];
    const fake = mount(
      {
        [`GET ${BASE}/live/participants`]: () => answers.shift()!(),
        [`GET ${BASE}/live/recordings`]: () => ({ items: [], nextCursor: "more" }),
      },
      { [`POST ${BASE}/live/hand`]: () => ({}) },
    );
    fireEvent.click(await screen.findByRole("button", { name: "Beitreten" }));
    await screen.findByRole("dialog", { name: "live room" });
    const operations = room.props!.operations;
    // The 4 s refresh is under way when the hand goes up and its own refresh answers first.
    let tick!: Promise<unknown>;
    act(() => {
      tick = operations.refreshParticipants();
    });
    await act(() => operations.setHandRaised(true));
    expect(room.props!.participants[0].handRaisedAtUtc).toBe(at(0));
    older.resolve({ items: [participant("m-me")], nextCursor: null });
    await act(() => tick);
    expect(room.props!.participants[0].handRaisedAtUtc).toBe(at(0));
    await act(() => operations.refreshRecordings());
    expect(gets(fake, "participants").slice(1).map((r) => r.path)).toEqual([
      `${BASE}/live/participants?limit=100`,
      `${BASE}/live/participants?limit=100`,
    ]);
    await waitFor(() => expect(gets(fake, "recordings").map((r) => r.path)).toEqual([`${BASE}/live/recordings?limit=100`]));
  });
});
