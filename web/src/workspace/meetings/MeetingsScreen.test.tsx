import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../testing/areaTestStore";
import type { AreaRoute } from "../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import type { Meeting } from "./meetingRecords";
import { MeetingsScreen } from "./MeetingsScreen";
import { meetingRecord } from "./meetingTestRecords";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

const BASE = "/api/workspaces/v1/ws-1/meetings";
const NOW = new Date("2024-05-10T10:00:00");
const at = (minutes: number) => new Date(NOW.getTime() + minutes * 60_000).toISOString();

const meeting = (meetingId: string, over: Partial<Meeting> = {}) => meetingRecord(meetingId, { startsAtUtc: at(60), endsAtUtc: at(120), ...over });

const participant = (membershipId: string, over: Record<string, unknown> = {}) => ({
  membershipId,
  role: "attendee",
  response: "accepted",
  admissionStatus: "notRequired",
  handRaisedAtUtc: null,
  ...over,
});

const authorityOf = (meetingId: string, token = "tok-1") => ({
  meetingId,
  roomId: `room-${meetingId}`,
  token,
  expiresAtUtc: at(10),
  roomSessionEndpoint: `https://media.fenro.cloud/v1/meeting-rooms/room-${meetingId}/session`,
  role: "publisher",
  mediaPermissions: ["send-audio"],
});

const empty = () => ({ items: [], nextCursor: null });

function meetingsStore(role: string, meetings: Meeting[], routes: Record<string, AreaRoute> = {}, prefixRoutes: Record<string, AreaRoute> = {}) {
  const current = member("m-me", role, "Mara Lind");
  const fake = areaStore({
    current,
    members: [current, member("m-org", "member", "Olga Organ"), member("m-jo", "member", "Jonas Berg")],
    routes,
    prefixRoutes: {
      [`GET ${BASE}/window`]: () => ({ items: meetings }),
      ...Object.fromEntries(meetings.flatMap((m) => [
        [`GET ${BASE}/${m.meetingId}/participants`, empty],
        [`GET ${BASE}/${m.meetingId}/recordings`, empty],
        [`GET ${BASE}/${m.meetingId}/breakouts`, () => ({ rooms: [], assignments: [] })],
      ])),
      ...prefixRoutes,
    },
  });
  store.current = fake.value;
  return fake;
}

const group = (name: string) => screen.getByRole("region", { name });
const paths = (fake: ReturnType<typeof meetingsStore>, method = "POST") => fake.requests.filter((r) => r.method === method).map((r) => r.path);
// Commands stay disabled while an operation (a list load included) runs; its end renders later.
const enabled = async (find: () => HTMLElement) => {
  await waitFor(() => expect((find() as HTMLButtonElement).disabled).toBe(false));
  return find();
};

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(NOW);
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the meetings overview", () => {
  it("groups the month's meetings and joins a live one after reading every page of participants", async () => {
    const live = meeting("live", { status: "live", startsAtUtc: at(-30), endsAtUtc: at(30) });
    const fake = meetingsStore("member", [meeting("later", { startsAtUtc: at(600) }), live, meeting("soon"), meeting("old", { status: "ended", startsAtUtc: at(-600) })], {
      [`GET ${BASE}/live/participants?limit=100`]: () => ({ items: [participant("m-org", { role: "organizer" })], nextCursor: "p2" }),
      [`GET ${BASE}/live/participants?limit=100&cursor=p2`]: () => ({ items: [participant("m-me")], nextCursor: null }),
      [`POST ${BASE}/live/join-authority`]: () => authorityOf("live"),
    });
    render(<MeetingsScreen />);
    await screen.findByText("Meeting live");
    expect(within(group("Aktuelle Meetings")).getByText("Meeting live")).toBeTruthy();
    expect(within(group("Anstehend")).getAllByRole("listitem").map((li) => li.id)).toEqual(["workspace-meeting-soon", "workspace-meeting-later"]);
    expect(within(group("Vergangene Meetings")).getByText("Beendet")).toBeTruthy();
    expect(within(group("Aktuelle Meetings")).getByText(/Organisiert von Olga Organ/)).toBeTruthy();
    const window = fake.requests[0].path;
    expect(window).toBe(`${BASE}/window?fromUtc=${encodeURIComponent(new Date(new Date(2024, 4, 1).getTime() - 14_400_000).toISOString())}&toUtc=${encodeURIComponent(new Date(2024, 5, 1).toISOString())}`);

    fireEvent.click(within(group("Aktuelle Meetings")).getByRole("button", { name: "Beitreten" }));
    expect(await screen.findByRole("dialog", { name: "Meeting live" })).toBeTruthy();
    expect(paths(fake, "GET").filter((path) => path.includes("/participants"))).toEqual([`${BASE}/live/participants?limit=100`, `${BASE}/live/participants?limit=100&cursor=p2`]);
    expect(within(group("Aktuelle Meetings")).getByText("2 Teilnehmende")).toBeTruthy();
  });

  it("moves focus into the details when Teilnehmende ansehen opens them", async () => {
    meetingsStore("member", [meeting("live", { status: "live", startsAtUtc: at(-30), endsAtUtc: at(30) })]);
    render(<MeetingsScreen />);
    const view = await screen.findByRole("button", { name: "Teilnehmende ansehen" });
    view.focus();
    fireEvent.click(view);
    const details = await screen.findByRole("complementary", { name: "Meeting-Details" });
    await waitFor(() => expect(screen.queryByRole("button", { name: "Teilnehmende ansehen" })).toBeNull());
    expect(details.contains(document.activeElement)).toBe(true);
  });

  it("selects a declined meeting with the hint instead of joining it", async () => {
    const fake = meetingsStore("member", [meeting("m1", { startsAtUtc: at(10) })], {
      [`GET ${BASE}/m1/participants?limit=100`]: () => ({ items: [participant("m-me", { response: "declined" })], nextCursor: null }),
    });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Beitreten" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Bitte sage dem Termin zuerst zu.");
    expect(await screen.findByRole("complementary", { name: "Meeting-Details" })).toBeTruthy();
    await waitFor(() => expect(screen.queryAllByRole("button", { name: "Beitreten" })).toEqual([]));
    expect(paths(fake)).toEqual([]);
  });

  it("asks for admission first in a lobby and joins once admitted, or shows the wait", async () => {
    const admission = { status: "admitted" };
    const fake = meetingsStore("member", [meeting("m1", { startsAtUtc: at(10), lobbyEnabled: true })], {
      [`POST ${BASE}/m1/lobby/request`]: () => ({ admissionStatus: admission.status }),
      [`POST ${BASE}/m1/join-authority`]: () => authorityOf("m1"),
    });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Beitreten" }));
    expect(await screen.findByRole("dialog", { name: "Meeting m1" })).toBeTruthy();
    expect(paths(fake)).toEqual([`${BASE}/m1/lobby/request`, `${BASE}/m1/join-authority`]);

    fireEvent.click(screen.getByRole("button", { name: "Verlassen" }));
    admission.status = "waiting";
    fireEvent.click(await enabled(() => screen.getByRole("button", { name: "Beitreten" })));
    expect((await screen.findByRole("alert")).textContent).toBe("Du wartest im Warteraum auf die Freigabe.");
    expect(paths(fake).slice(2)).toEqual([`${BASE}/m1/lobby/request`]);
  });

  it("refuses a join authority whose room session lies on another host", async () => {
    meetingsStore("member", [meeting("m1", { startsAtUtc: at(10) })], {
      [`POST ${BASE}/m1/join-authority`]: () => ({ ...authorityOf("m1"), roomSessionEndpoint: "https://attacker.example/v1/meeting-rooms/room-m1/session" }),
    });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Beitreten" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Meeting-Adresse ist nicht an diesen Raum gebunden.");
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});

describe("creating meetings", () => {
  it("sends the same clientRequestId when Meet now is pressed again after a failure, then joins", async () => {
    const created = meeting("new", { status: "live", startsAtUtc: at(0), endsAtUtc: at(60), title: "Besprechung · design" });
    let attempts = 0;
    const fake = meetingsStore("member", [created], {
      [`POST ${BASE}`]: () => {
        attempts += 1;
        if (attempts === 1) throw "[workspace-http-status:503] Der Dienst ist nicht erreichbar.";
        return created;
      },
      [`POST ${BASE}/new/join-authority`]: () => authorityOf("new"),
    });
    render(<MeetingsScreen channel={{ channelId: "ch-design", name: "design" }} />);
    await screen.findByText("Besprechung · design");
    fireEvent.click(screen.getByRole("button", { name: "Jetzt starten" }));
    expect((await screen.findByRole("alert")).textContent).toBe("[workspace-http-status:503] Der Dienst ist nicht erreichbar.");
    vi.setSystemTime(new Date(NOW.getTime() + 5_000));
    fireEvent.click(screen.getByRole("button", { name: "Jetzt starten" }));
    expect(await screen.findByRole("dialog", { name: "Besprechung · design" })).toBeTruthy();
    const creates = fake.requests.filter((r) => r.method === "POST" && r.path === BASE).map((r) => r.body as Record<string, unknown>);
    expect(creates).toHaveLength(2);
    expect(creates[1]).toEqual(creates[0]);
    expect(creates[0]).toMatchObject({
      title: "Besprechung · design",
      description: "",
      startsAtUtc: NOW.toISOString(),
      endsAtUtc: at(60),
      visibility: "workspace",
      channelId: "ch-design",
      channelScoped: true,
      startImmediately: true,
      recurrence: null,
      participantMembershipIds: [],
      lobbyEnabled: false,
    });
    expect(fake.requests.some((r) => r.path.startsWith(`${BASE}/window?`) && r.path.endsWith("&channelId=ch-design"))).toBe(true);
  });

  it("names a start's transport failure in words, and a start that succeeds takes it down", async () => {
    const created = meeting("new", { status: "live", startsAtUtc: at(0), endsAtUtc: at(60), title: "Besprechung · design" });
    let attempts = 0;
    meetingsStore("member", [created], {
      [`POST ${BASE}`]: () => {
        if (++attempts === 1) throw "error sending request: CONNECT tunnel failed, response 502";
        return created;
      },
      [`POST ${BASE}/new/join-authority`]: () => authorityOf("new"),
    });
    render(<MeetingsScreen channel={{ channelId: "ch-design", name: "design" }} />);
    await screen.findByText("Besprechung · design");
    fireEvent.click(screen.getByRole("button", { name: "Jetzt starten" }));
    const sentence = "Der Proxy hat die Verbindung abgelehnt. Bitte die Proxy-Einstellungen prüfen.";
    expect((await screen.findByRole("alert")).textContent).toBe(sentence);
    fireEvent.click(await enabled(() => screen.getByRole("button", { name: "Jetzt starten" })));
    expect(await screen.findByRole("dialog", { name: "Besprechung · design" })).toBeTruthy();
    expect(screen.queryByText(sentence)).toBeNull();
  });

  it("schedules a weekly series with a lobby and invitees, refusing an end before the start", async () => {
    const fake = meetingsStore("member", [], {
      [`POST ${BASE}`]: (body) => meeting("series", { startsAtUtc: (body as Meeting).startsAtUtc }),
    });
    render(<MeetingsScreen />);
    const schedule = await enabled(() => screen.getByRole("button", { name: "Termin planen" }));
    schedule.focus();
    fireEvent.click(schedule);
    const dialog = screen.getByRole("dialog", { name: "Termin planen" });
    const submit = within(dialog).getByRole("button", { name: "Meeting planen" }) as HTMLButtonElement;
    fireEvent.change(within(dialog).getByLabelText("Meeting-Titel"), { target: { value: " P " } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(within(dialog).getByLabelText("Meeting-Titel"), { target: { value: "  Planung  " } });
    fireEvent.change(within(dialog).getByLabelText("Beschreibung"), { target: { value: " Agenda " } });
    fireEvent.change(within(dialog).getByLabelText("Wiederholung"), { target: { value: "weekly" } });
    fireEvent.change(within(dialog).getByLabelText("Intervall"), { target: { value: "2" } });
    fireEvent.change(within(dialog).getByLabelText("Wiederholung"), { target: { value: "monthly" } });
    fireEvent.change(within(dialog).getByLabelText("Beginn"), { target: { value: "2024-05-20T10:00" } });
    fireEvent.change(within(dialog).getByLabelText("Ende"), { target: { value: "2024-05-20T09:00" } });
    fireEvent.change(within(dialog).getByLabelText("Sichtbarkeit"), { target: { value: "invited" } });
    fireEvent.click(within(dialog).getByLabelText("Warteraum aktivieren"));
    fireEvent.change(within(dialog).getByLabelText("Teilnehmer auswählen"), { target: { value: "m-jo" } });
    fireEvent.click(within(dialog).getByRole("button", { name: "Hinzufügen" }));
    expect(within(dialog).queryByRole("option", { name: "Jonas Berg" })).toBeNull();
    fireEvent.click(submit);
    expect((await within(dialog).findByRole("alert")).textContent).toBe("Die Endzeit muss nach der Startzeit liegen.");
    expect(screen.getAllByText("Die Endzeit muss nach der Startzeit liegen.")).toHaveLength(1);
    expect(paths(fake)).toEqual([]);

    fireEvent.change(within(dialog).getByLabelText("Ende"), { target: { value: "2024-05-20T11:00" } });
    fireEvent.click(submit);
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Termin planen" })).toBeNull());
    // "Termin planen" waits while the meeting is created; focus goes back to it then.
    await waitFor(() => expect(document.activeElement).toBe(schedule));
    const body = fake.requests.find((r) => r.method === "POST")!.body as Record<string, unknown>;
    expect(body).toMatchObject({
      title: "Planung",
      description: "Agenda",
      startsAtUtc: new Date("2024-05-20T10:00").toISOString(),
      endsAtUtc: new Date("2024-05-20T11:00").toISOString(),
      visibility: "invited",
      channelId: null,
      channelScoped: false,
      startImmediately: false,
      recurrence: { frequency: "monthly", interval: 2, count: 4, timeZone: Intl.DateTimeFormat().resolvedOptions().timeZone },
      participantMembershipIds: ["m-jo"],
      lobbyEnabled: true,
    });
    expect(typeof body.clientRequestId).toBe("string");
    fireEvent.click(await enabled(() => screen.getByRole("button", { name: "Termin planen" })));
    expect((screen.getByLabelText("Meeting-Titel") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Warteraum aktivieren") as HTMLInputElement).checked).toBe(true);
  });

  it("takes a series count and interval as typed, refuses an out-of-range count on submit and brings it into range when the field is left", async () => {
    const fake = meetingsStore("member", [], {
      [`POST ${BASE}`]: (body) => meeting("series", { startsAtUtc: (body as Meeting).startsAtUtc }),
    });
    render(<MeetingsScreen />);
    fireEvent.click(await enabled(() => screen.getByRole("button", { name: "Termin planen" })));
    const dialog = screen.getByRole("dialog", { name: "Termin planen" });
    fireEvent.change(within(dialog).getByLabelText("Meeting-Titel"), { target: { value: "Serie" } });
    fireEvent.change(within(dialog).getByLabelText("Wiederholung"), { target: { value: "weekly" } });
    const count = within(dialog).getByLabelText("Anzahl Termine (2–24)") as HTMLInputElement;
    const interval = within(dialog).getByLabelText("Intervall") as HTMLInputElement;
    // Keystroke by keystroke, as a user replaces the text: "1" then "10"; "" then "6".
    fireEvent.focus(count);
    for (const typed of ["1", "10"]) fireEvent.change(count, { target: { value: typed } });
    expect(count.value).toBe("10");
    fireEvent.blur(count);
    expect(count.value).toBe("10");
    fireEvent.focus(interval);
    for (const typed of ["", "6"]) fireEvent.change(interval, { target: { value: typed } });
    fireEvent.blur(interval);
    expect(interval.value).toBe("6");

    fireEvent.focus(count);
    fireEvent.change(count, { target: { value: "30" } });
    expect(within(dialog).getByRole("status").textContent).toBe("Erlaubt sind ganze Zahlen von 2 bis 24.");
    fireEvent.submit(count.form!);
    expect((await within(dialog).findByRole("alert")).textContent).toBe(
      "Intervall (1–12) und Anzahl Termine (2–24) müssen ganze Zahlen in diesen Bereichen sein.",
    );
    expect(paths(fake)).toEqual([]);
    fireEvent.blur(count);
    expect(count.value).toBe("24");
    expect(within(dialog).getByRole("status").textContent).toBe("Erlaubt sind ganze Zahlen von 2 bis 24.");

    fireEvent.focus(count);
    fireEvent.change(count, { target: { value: "12" } });
    fireEvent.blur(count);
    expect(within(dialog).queryByRole("status")).toBeNull();
    fireEvent.click(within(dialog).getByRole("button", { name: "Meeting planen" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Termin planen" })).toBeNull());
    const body = fake.requests.find((r) => r.method === "POST")!.body as Record<string, unknown>;
    expect(body.recurrence).toMatchObject({ frequency: "weekly", interval: 6, count: 12 });
  });

  it("offers guests no commands", async () => {
    meetingsStore("guest", []);
    render(<MeetingsScreen />);
    await screen.findByText("Noch keine Meetings");
    expect(screen.queryByRole("button", { name: "Jetzt starten" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Termin planen" })).toBeNull();
  });
});

describe("the channel tab and the period", () => {
  it("shows two of five future meetings until all are asked for", async () => {
    meetingsStore("member", [1, 2, 3, 4, 5].map((n) => meeting(`f${n}`, { startsAtUtc: at(60 * n), endsAtUtc: at(60 * n + 30), channelId: "ch-design" })));
    render(<MeetingsScreen channel={{ channelId: "ch-design", name: "design" }} />);
    await screen.findByText("Meeting f1");
    expect(within(group("Anstehend")).getAllByRole("listitem")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Alle Termine anzeigen" }));
    expect(within(group("Anstehend")).getAllByRole("listitem")).toHaveLength(5);
    fireEvent.click(screen.getByRole("button", { name: "Weniger anzeigen" }));
    expect(within(group("Anstehend")).getAllByRole("listitem")).toHaveLength(2);
  });

  it("opens a highlighted meeting in its own month, and shows a failed link as an alert", async () => {
    const july = meeting("hl", { startsAtUtc: new Date("2024-07-03T09:00").toISOString(), endsAtUtc: new Date("2024-07-03T10:00").toISOString() });
    const fake = meetingsStore("member", [july], { [`GET ${BASE}/hl`]: () => july });
    const { rerender } = render(<MeetingsScreen highlightedMeetingId="hl" />);
    expect(await screen.findByRole("complementary", { name: "Meeting-Details" })).toBeTruthy();
    expect((screen.getByRole("combobox", { name: "Monat" }) as HTMLSelectElement).selectedOptions[0].textContent).toBe("Juli");
    expect((screen.getByRole("textbox", { name: "Jahr" }) as HTMLInputElement).value).toBe("2024");
    await waitFor(() => expect(fake.requests.some((r) => r.path.includes(`toUtc=${encodeURIComponent(new Date(2024, 7, 1).toISOString())}`))).toBe(true));
    rerender(<MeetingsScreen highlightedMeetingId="gone" />);
    expect((await screen.findByRole("alert")).textContent).toBe("[workspace-http-status:404] Keine Route für GET /api/workspaces/v1/ws-1/meetings/gone.");
  });

  it("names the months in the app's language, stops at 1900-01 and takes only a complete year in range", async () => {
    const fake = meetingsStore("member", []);
    render(<MeetingsScreen />);
    const period = await screen.findByRole("group", { name: "Zeitraum" });
    const monthField = within(period).getByRole("combobox", { name: "Monat" }) as HTMLSelectElement;
    const yearField = within(period).getByRole("textbox", { name: "Jahr" }) as HTMLInputElement;
    await waitFor(() => expect((screen.getByRole("button", { name: "Dieser Monat" }) as HTMLButtonElement).disabled).toBe(true));
    expect([...monthField.options].map((option) => option.textContent)).toEqual([
      "Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November", "Dezember",
    ]);
    fireEvent.change(monthField, { target: { value: "1" } });
    fireEvent.change(yearField, { target: { value: "1900" } });
    await waitFor(() => expect((screen.getByRole("button", { name: "Vorheriger Monat" }) as HTMLButtonElement).disabled).toBe(true));
    expect(monthField.value).toBe("1");
    const reads = fake.requests.length;
    for (const typed of ["19", "1899", "10000"]) fireEvent.change(yearField, { target: { value: typed } });
    fireEvent.blur(yearField);
    expect(yearField.value).toBe("1900");
    expect(fake.requests.length).toBe(reads);
  });
});

describe("managing a meeting", () => {
  const live = () => meeting("m1", { status: "live", startsAtUtc: at(-10), endsAtUtc: at(50), organizerMembershipId: "m-me" });

  it("asks for consent with the policy's retention and refuses an untrusted download address", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    const recordings = [{ recordingId: "r1", status: "available" }];
    const plan = { recordingId: "r1", downloadUrl: "https://tavelo-workspaces.s3.attacker.example/r1.mp4", expiresAtUtc: at(5) };
    const fake = meetingsStore("member", [live()], {
      [`POST ${BASE}/m1/join-authority`]: () => authorityOf("m1"),
      ["GET /api/workspaces/v1/ws-1/governance/policy"]: () => ({ meetingRecordingRetentionDays: 30 }),
      [`POST ${BASE}/m1/recordings`]: () => {
        recordings.push({ recordingId: "r2", status: "recording" });
        return recordings[1];
      },
      [`POST ${BASE}/m1/recordings/r1/download-plan`]: () => plan,
    }, { [`GET ${BASE}/m1/recordings`]: () => ({ items: recordings, nextCursor: null }) });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Meeting m1" }));
    const inspector = await screen.findByRole("complementary", { name: "Meeting-Details" });
    fireEvent.click(await within(inspector).findByRole("button", { name: "Laden" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Aufzeichnungsadresse ist nicht vertrauenswürdig.");
    expect(open).not.toHaveBeenCalled();
    plan.downloadUrl = "https://tavelo-workspaces.s3.eu-central-1.amazonaws.com/r1.mp4";
    fireEvent.click(within(inspector).getByRole("button", { name: "Laden" }));
    await waitFor(() => expect(open).toHaveBeenCalledWith(plan.downloadUrl, "_blank", "noopener,noreferrer"));

    fireEvent.click(await enabled(() => within(inspector).getByRole("button", { name: "Beitreten" })));
    await screen.findByRole("dialog", { name: "Meeting m1" });
    fireEvent.click(within(inspector).getByRole("button", { name: "Aufzeichnen" }));
    await within(inspector).findByText("Aufzeichnung läuft", { selector: "p" });
    expect(confirm).toHaveBeenCalledWith(expect.stringContaining("Tavelo speichert die Aufzeichnung 30 Tage."));
    expect(fake.requests.find((r) => r.path === `${BASE}/m1/recordings` && r.method === "POST")!.body).toMatchObject({ participantConsentConfirmed: true });
    expect(within(inspector).getByRole("button", { name: "Aufnahme stoppen" })).toBeTruthy();
  });

  it("names the default retention when the policy cannot be read, and records nothing without consent", async () => {
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    const fake = meetingsStore("member", [live()], { [`POST ${BASE}/m1/join-authority`]: () => authorityOf("m1") });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Meeting m1" }));
    const inspector = await screen.findByRole("complementary", { name: "Meeting-Details" });
    fireEvent.click(await within(inspector).findByRole("button", { name: "Beitreten" }));
    await screen.findByRole("dialog", { name: "Meeting m1" });
    fireEvent.click(within(inspector).getByRole("button", { name: "Aufzeichnen" }));
    await waitFor(() => expect(confirm).toHaveBeenCalledWith(expect.stringContaining("Tavelo speichert die Aufzeichnung 90 Tage.")));
    expect(paths(fake)).toEqual([`${BASE}/m1/join-authority`]);
  });

  it("admits lobby entries, runs breakout rooms and exports the calendar through the native command", async () => {
    const bridge = installFakeBridge({
      tavelo_workspace_open_calendar: () => {
        throw "Der Kalender konnte nicht geöffnet werden.";
      },
    });
    const rooms = [{ breakoutRoomId: "b1", name: "Gruppe A", status: "draft", version: 3 }];
    const fake = meetingsStore("member", [meeting("m1", { status: "live", startsAtUtc: at(-10), endsAtUtc: at(50), organizerMembershipId: "m-me", lobbyEnabled: true })], {
      [`POST ${BASE}/m1/lobby/m-jo`]: () => ({}),
      [`PATCH ${BASE}/m1/breakouts/b1`]: () => ({}),
      [`PUT ${BASE}/m1/breakout-assignments/m-jo`]: () => ({}),
      [`POST ${BASE}/m1/breakouts`]: () => ({}),
    }, {
      [`GET ${BASE}/m1/participants`]: () => ({ items: [participant("m-me", { role: "organizer" }), participant("m-jo", { admissionStatus: "waiting" })], nextCursor: null }),
      [`GET ${BASE}/m1/breakouts`]: () => ({ rooms, assignments: [] }),
    });
    render(<MeetingsScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Meeting m1" }));
    const inspector = await screen.findByRole("complementary", { name: "Meeting-Details" });
    await within(inspector).findByText("Jonas Berg · Teilnehmer · Zugesagt · Wartet");
    fireEvent.click(within(inspector).getByRole("button", { name: "Zulassen" }));
    fireEvent.click(within(inspector).getByRole("button", { name: "Öffnen" }));
    fireEvent.change(within(inspector).getByLabelText("Jonas Berg"), { target: { value: "b1" } });
    fireEvent.change(within(inspector).getByLabelText("Raumname"), { target: { value: " Gruppe B " } });
    fireEvent.click(within(inspector).getByRole("button", { name: "Anlegen" }));
    fireEvent.click(within(inspector).getByRole("button", { name: "Kalender" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Der Kalender konnte nicht geöffnet werden.");
    expect(bridge.callsOf("tavelo_workspace_open_calendar")).toEqual([{ workspaceId: "ws-1", meetingId: "m1" }]);
    const writes = fake.writes().map((r) => [r.method, r.path, r.body]);
    expect(writes).toEqual([
      ["POST", `${BASE}/m1/lobby/m-jo`, { admissionStatus: "admitted", clientRequestId: expect.any(String) }],
      ["PATCH", `${BASE}/m1/breakouts/b1`, { name: "Gruppe A", status: "open", expectedVersion: 3, clientRequestId: expect.any(String) }],
      ["PUT", `${BASE}/m1/breakout-assignments/m-jo`, { breakoutRoomId: "b1", clientRequestId: expect.any(String) }],
      ["POST", `${BASE}/m1/breakouts`, { name: "Gruppe B", clientRequestId: expect.any(String) }],
    ]);
    expect(within(inspector).queryByRole("button", { name: "Olga Organ entfernen" })).toBeNull();
    expect(within(inspector).getByRole("button", { name: "Jonas Berg entfernen" })).toBeTruthy();
  });
});
