import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";

import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../testing/areaTestStore";
import type { AreaRoute } from "../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { addDays, weekEndOf, weekStartOf } from "./calendarWeek";
import { WorkspaceCalendarScreen } from "./WorkspaceCalendarScreen";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

const saved = process.env.TZ;
beforeAll(() => {
  process.env.TZ = "Europe/Berlin";
});
afterAll(() => {
  process.env.TZ = saved;
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const local = (date: Date) => `${date.toDateString()} ${date.toTimeString().slice(0, 5)}`;

describe("weeks", () => {
  it.each([
    ["a Sunday", "2024-06-16T18:00:00", "Mon Jun 10 2024 00:00", "Mon Jun 17 2024 00:00"],
    ["a Monday just after midnight", "2024-06-17T00:01:00", "Mon Jun 17 2024 00:00", "Mon Jun 24 2024 00:00"],
    ["the week clocks go forward", "2024-03-28T12:00:00", "Mon Mar 25 2024 00:00", "Mon Apr 01 2024 00:00"],
    ["the week clocks go back", "2024-10-27T12:00:00", "Mon Oct 21 2024 00:00", "Mon Oct 28 2024 00:00"],
  ])("%s lies in the week from %s", (_name, day, start, end) => {
    const weekStart = weekStartOf(new Date(day));
    expect([local(weekStart), local(weekEndOf(weekStart))]).toEqual([start, end]);
    expect(local(addDays(weekEndOf(weekStart), -7))).toBe(start);
  });
});

const BASE = "/api/workspaces/v1/ws-1/calendar";
const event = (occurrenceId: string, over: Record<string, unknown> = {}) => ({
  eventId: "ev-series",
  occurrenceId,
  source: "workspace",
  title: "Standup",
  description: "",
  location: "Raum 2",
  startsAtUtc: "2024-06-12T07:00:00Z",
  endsAtUtc: "2024-06-12T07:15:00Z",
  allDay: false,
  canEdit: true,
  category: "ritual",
  recurrenceRule: "FREQ=DAILY",
  attendeeMembershipIds: ["m-2"],
  version: 4,
  seriesStartsAtUtc: "2024-06-03T07:00:00Z",
  ...over,
});

function calendarStore(role: string, items: unknown[], mode = "bidirectional", routes: Record<string, AreaRoute> = {}) {
  const fake = areaStore({
    current: member("m-1", role),
    routes: routes,
    prefixRoutes: {
      [`GET ${BASE}`]: () => ({ items, connector: { available: true, displayName: "Teamkalender", health: "verbunden", mode, version: 7 } }),
    },
  });
  store.current = fake.value;
  return fake;
}

describe("the calendar screen", () => {
  it("reads the week of a Sunday across the spring clock change and edits and deletes a series occurrence", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-03-31T12:00:00"));
    const fake = calendarStore("member", [event("occ-1", { title: "Serie" })], "bidirectional", {
      [`PUT ${BASE}/events/ev-series`]: () => ({}),
      [`DELETE ${BASE}/events/ev-series`]: () => null,
    });
    render(<WorkspaceCalendarScreen />);
    fireEvent.click(await screen.findByRole("button", { name: /Serie/ }));
    expect(fake.requests[0].path).toBe(
      `${BASE}?fromUtc=${encodeURIComponent("2024-03-24T23:00:00.000Z")}&toUtc=${encodeURIComponent("2024-03-31T22:00:00.000Z")}`,
    );

    expect(screen.getByRole("heading", { name: "Termin bearbeiten" })).toBeTruthy();
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Serie neu" } });
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await waitFor(() => expect(fake.writes()).toHaveLength(1));
    expect(fake.writes()[0].body).toEqual({
      title: "Serie neu",
      description: "",
      location: "Raum 2",
      category: "ritual",
      startsAtUtc: "2024-06-12T07:00:00.000Z",
      endsAtUtc: "2024-06-12T07:15:00.000Z",
      allDay: false,
      timeZone: "Europe/Berlin",
      recurrenceRule: "FREQ=DAILY",
      attendeeMembershipIds: ["m-2"],
      target: "workspace",
      expectedVersion: 4,
      originalStartsAtUtc: "2024-06-03T07:00:00Z",
      clientRequestId: expect.any(String),
    });
    await screen.findByRole("heading", { name: "Termin anlegen" });

    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.click(screen.getByRole("button", { name: /Serie/ }));
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    expect(confirm.mock.calls[0][0]).toContain("Dabei kann die ganze Serie gelöscht werden.");
    expect(fake.writes()).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    await waitFor(() => expect(fake.writes()).toHaveLength(2));
    expect(fake.writes()[1]).toEqual({
      method: "DELETE",
      path: `${BASE}/events/ev-series`,
      body: { startsAtUtc: "2024-06-03T07:00:00Z", expectedVersion: 4, clientRequestId: expect.any(String) },
    });
  });

  it("saves only titles of two characters and sends them as typed, for a new event with the defaults", async () => {
    const fake = calendarStore("member", [], "readOnly", { [`POST ${BASE}/events`]: () => ({}) });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Diese Woche ist noch frei.");
    const save = screen.getByRole("button", { name: "Speichern" }) as HTMLButtonElement;
    for (const title of ["A", "    "]) {
      fireEvent.change(screen.getByLabelText("Titel"), { target: { value: title } });
      expect(save.disabled).toBe(true);
    }
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "  Ab" } });
    fireEvent.click(save);
    await waitFor(() => expect(fake.writes()).toHaveLength(1));
    expect(fake.writes()[0].body).toMatchObject({
      title: "  Ab",
      category: "meeting",
      recurrenceRule: "",
      attendeeMembershipIds: [],
      target: "workspace",
      expectedVersion: 0,
      originalStartsAtUtc: null,
    });
  });

  it.each([
    { who: "an admin, new event, edit mode", role: "admin", mode: "bidirectional", editing: false, shown: true },
    { who: "an admin editing", role: "owner", mode: "bidirectional", editing: true, shown: false },
    { who: "a member", role: "member", mode: "bidirectional", editing: false, shown: false },
    { who: "an admin, read only", role: "admin", mode: "readOnly", editing: false, shown: false },
    { who: "an admin, off", role: "admin", mode: "disabled", editing: false, shown: false },
  ])("offers the destination calendar to $who: $shown", async ({ role, mode, editing, shown }) => {
    calendarStore(role, [event("occ-1", { recurrenceRule: "" })], mode);
    render(<WorkspaceCalendarScreen />);
    const card = await screen.findByRole("button", { name: /Standup/ });
    if (editing) fireEvent.click(card);
    expect(screen.queryByLabelText("Zielkalender") !== null).toBe(shown);
    expect(screen.queryByRole("combobox", { name: "Teamkalender-Verbindung" }) !== null).toBe(role !== "member");
  });

  it("keeps meetings and due tasks out of the form and changes the connector mode at once", async () => {
    const fake = calendarStore("admin", [
      event("m", { source: "meeting", canEdit: false, title: "Kundentermin" }),
      event("t", { source: "task", canEdit: false, title: "Abgabe" }),
    ], "readOnly", { [`PUT ${BASE}/connector`]: () => ({}) });
    render(<WorkspaceCalendarScreen />);
    const meeting = (await screen.findByRole("button", { name: /Kundentermin/ })) as HTMLButtonElement;
    expect(meeting.disabled).toBe(true);
    expect(meeting.dataset.source).toBe("meeting");
    expect(screen.getByText("Fällige Aufgabe")).toBeTruthy();
    fireEvent.change(screen.getByRole("combobox", { name: "Teamkalender-Verbindung" }), { target: { value: "bidirectional" } });
    await waitFor(() => expect(fake.writes()).toHaveLength(1));
    expect(fake.writes()[0]).toEqual({
      method: "PUT",
      path: `${BASE}/connector`,
      body: { mode: "bidirectional", expectedVersion: 7, clientRequestId: expect.any(String) },
    });
    await waitFor(() => expect(fake.requests.filter((r) => r.method === "GET")).toHaveLength(2));
  });

  it("exports one year from the week start through the native side and shows its refusal", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-16T18:00:00"));
    calendarStore("member", []);
    const bridge = installFakeBridge({
      tavelo_workspace_open_full_calendar: () => {
        throw "Der Kalenderexport überschreitet die Sicherheitsgrenze.";
      },
    });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Diese Woche ist noch frei.");
    fireEvent.click(screen.getByRole("button", { name: ".ics" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Der Kalenderexport überschreitet die Sicherheitsgrenze.");
    expect(bridge.callsOf("tavelo_workspace_open_full_calendar")).toEqual([
      { workspaceId: "ws-1", fromUtc: "2024-06-09T22:00:00.000Z", toUtc: "2025-06-09T22:00:00.000Z" },
    ]);
  });
});

const weekOf = (path: string) => decodeURIComponent(new URL(path, "https://x").searchParams.get("fromUtc") ?? "");
const weekReads = (fake: ReturnType<typeof areaStore>) => fake.requests.filter((r) => r.method === "GET").map((r) => weekOf(r.path));
const saveButton = () => screen.getByRole("button", { name: "Speichern" }) as HTMLButtonElement;

// A calendar whose weeks answer with one event titled after their start, each read optionally held back.
function weeklyStore(role: string, routes: Record<string, AreaRoute>, held: Record<string, Promise<unknown>> = {}, mode = "bidirectional", workspaceId = "ws-1") {
  const base = `/api/workspaces/v1/${workspaceId}/calendar`;
  let connectorMode = mode;
  const fake = areaStore({
    workspaceId,
    current: member("m-1", role),
    routes: {
      [`PUT ${base}/connector`]: (body) => {
        connectorMode = (body as { mode: string }).mode;
        return {};
      },
      ...routes,
    },
    prefixRoutes: {
      [`GET ${base}`]: async (_body, path) => {
        const from = weekOf(path);
        await held[from];
        return {
          items: [event(`occ-${from}`, { title: `Woche ${from.slice(0, 10)}`, recurrenceRule: "" })],
          connector: { available: true, displayName: "Teamkalender", health: "verbunden", mode: connectorMode, version: 7 },
        };
      },
    },
  });
  store.current = fake.value;
  return fake;
}

const THIS_WEEK = "2024-06-09T22:00:00.000Z";
const NEXT_WEEK = "2024-06-16T22:00:00.000Z";
const WEEK_AFTER = "2024-06-23T22:00:00.000Z";

describe("answers and clicks that overlap", () => {
  it("reads the week on display after a save, even when the user moved to the next week meanwhile", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-12T09:00:00"));
    const saved = deferred<unknown>();
    const fake = weeklyStore("member", { [`POST ${BASE}/events`]: () => saved.promise });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Woche 2024-06-09");
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
    fireEvent.click(saveButton());
    fireEvent.click(screen.getByRole("button", { name: "Nächste Woche" }));
    await screen.findByText("Woche 2024-06-16");

    await act(async () => saved.resolve({}));
    await waitFor(() => expect(weekReads(fake)).toEqual([THIS_WEEK, NEXT_WEEK, NEXT_WEEK]));
    expect(screen.getByText("Woche 2024-06-16")).toBeTruthy();
    expect(screen.queryByText("Woche 2024-06-09")).toBeNull();
  });

  it("keeps Save disabled through a connector change that ends first, so a second click creates nothing", async () => {
    const saved = deferred<unknown>();
    const fake = weeklyStore("admin", { [`POST ${BASE}/events`]: () => saved.promise });
    render(<WorkspaceCalendarScreen />);
    const connector = await screen.findByRole("combobox", { name: "Teamkalender-Verbindung" });
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
    fireEvent.click(saveButton());
    fireEvent.change(connector, { target: { value: "readOnly" } });
    await waitFor(() => expect(fake.requests.filter((r) => r.method === "GET")).toHaveLength(2));
    await waitFor(() => expect((connector as HTMLSelectElement).disabled).toBe(false));
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(saveButton());
    await act(async () => saved.resolve({}));
    expect(fake.writes().filter((write) => write.method === "POST")).toHaveLength(1);
  });

  it.each([
    {
      what: "an event opened while a new one is saved",
      method: "POST",
      path: `${BASE}/events`,
      start: () => {
        fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
        fireEvent.click(saveButton());
        fireEvent.click(screen.getByRole("button", { name: /Woche 2024-06-09/ }));
      },
      heading: "Termin bearbeiten",
      title: "Woche 2024-06-09",
    },
    {
      what: "a new event typed while an opened one is deleted",
      method: "DELETE",
      path: `${BASE}/events/ev-series`,
      start: () => {
        vi.spyOn(window, "confirm").mockReturnValue(true);
        fireEvent.click(screen.getByRole("button", { name: /Woche 2024-06-09/ }));
        fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
        fireEvent.click(screen.getByRole("button", { name: "Abbrechen" }));
        fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Neu" } });
      },
      heading: "Termin anlegen",
      title: "Neu",
    },
  ])("keeps $what in the form when the earlier action ends", async ({ method, path, start, heading, title }) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-12T09:00:00"));
    const answer = deferred<unknown>();
    const fake = weeklyStore("member", { [`${method} ${path}`]: () => answer.promise });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Woche 2024-06-09");
    start();
    await act(async () => answer.resolve({}));
    await waitFor(() => expect(weekReads(fake)).toEqual([THIS_WEEK, THIS_WEEK]));
    expect(screen.getByRole("heading", { name: heading })).toBeTruthy();
    expect((screen.getByLabelText("Titel") as HTMLInputElement).value).toBe(title);
    expect(fake.writes().map((write) => write.method)).toEqual([method]);
  });

  it("sends the workspace as the target once the connector is turned off after choosing the wiki calendar", async () => {
    const fake = weeklyStore("admin", { [`POST ${BASE}/events`]: () => ({}) });
    render(<WorkspaceCalendarScreen />);
    fireEvent.change(await screen.findByLabelText("Zielkalender"), { target: { value: "wiki" } });
    fireEvent.change(screen.getByRole("combobox", { name: "Teamkalender-Verbindung" }), { target: { value: "disabled" } });
    await waitFor(() => expect(screen.queryByLabelText("Zielkalender")).toBeNull());
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    fireEvent.click(saveButton());
    await waitFor(() => expect(fake.writes().filter((write) => write.method === "POST")).toHaveLength(1));
    expect(fake.writes().find((write) => write.method === "POST")?.body).toMatchObject({ target: "workspace" });
  });
});

describe("weeks, failures and switches", () => {
  it("moves by weeks and back to today, showing only the latest read", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-12T09:00:00"));
    const slow = deferred<unknown>();
    const fake = weeklyStore("member", {}, { [NEXT_WEEK]: slow.promise });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Woche 2024-06-09");
    expect(screen.getByText("10.6.2024 – 16.6.2024")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Nächste Woche" }));
    fireEvent.click(screen.getByRole("button", { name: "Nächste Woche" }));
    await screen.findByText("Woche 2024-06-23");
    await act(async () => slow.resolve(undefined));
    expect(screen.queryByText("Woche 2024-06-16")).toBeNull();
    expect(screen.getByText("24.6.2024 – 30.6.2024")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Vorherige Woche" }));
    await screen.findByText("Woche 2024-06-16");
    fireEvent.click(screen.getByRole("button", { name: "Heute" }));
    await screen.findByText("Woche 2024-06-09");
    expect(weekReads(fake)).toEqual([THIS_WEEK, NEXT_WEEK, WEEK_AFTER, NEXT_WEEK, THIS_WEEK]);
  });

  it.each([
    ["answers", (held: ReturnType<typeof deferred<unknown>>) => held.resolve(undefined)],
    ["fails", (held: ReturnType<typeof deferred<unknown>>) => held.reject("[workspace-http-status:503] Kalender nicht erreichbar.")],
  ] as const)("drops the previous week's events at a week change, while the new read runs and after it %s", async (outcome, release) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-12T09:00:00"));
    const held = deferred<unknown>();
    weeklyStore("member", {}, { [NEXT_WEEK]: held.promise });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText("Woche 2024-06-09");
    fireEvent.click(screen.getByRole("button", { name: "Nächste Woche" }));
    expect(screen.getByText("17.6.2024 – 23.6.2024")).toBeTruthy();
    expect(screen.queryByText("Woche 2024-06-09")).toBeNull();
    await act(async () => release(held));
    expect(screen.queryByText("Woche 2024-06-09")).toBeNull();
    if (outcome === "answers") expect(screen.getByText("Woche 2024-06-16")).toBeTruthy();
    else {
      expect(screen.getByText("Kalender nicht erreichbar.", { exact: false })).toBeTruthy();
      expect(screen.queryByText("Keine Termine")).toBeNull();
    }
  });

  it("clears a failed week read when the next read begins", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2024-06-12T09:00:00"));
    const fake = weeklyStore("member", {});
    const read = fake.value.workspaceRequest;
    let failing = true;
    fake.value.workspaceRequest = (async (method: string, path: string, body?: unknown) => {
      if (failing && method === "GET") throw "[workspace-http-status:503] Der Kalender ist nicht erreichbar.";
      return read(method, path, body);
    }) as typeof read;
    render(<WorkspaceCalendarScreen />);
    expect((await screen.findByRole("alert")).textContent).toContain("Der Kalender ist nicht erreichbar.");
    failing = false;
    fireEvent.click(screen.getByRole("button", { name: "Nächste Woche" }));
    await screen.findByText("Woche 2024-06-16");
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("keeps the form's input after a failed save and shows the service's text", async () => {
    weeklyStore("member", {
      [`POST ${BASE}/events`]: () => {
        throw "[workspace-http-status:409] Der Termin überschneidet sich.";
      },
    });
    render(<WorkspaceCalendarScreen />);
    await screen.findByText(/^Woche /);
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
    fireEvent.change(screen.getByLabelText("Ort oder Link"), { target: { value: "Raum 4" } });
    fireEvent.click(saveButton());
    expect((await screen.findByRole("alert")).textContent).toBe("Der Termin überschneidet sich.");
    expect([(screen.getByLabelText("Titel") as HTMLInputElement).value, (screen.getByLabelText("Ort oder Link") as HTMLInputElement).value]).toEqual(["Retro", "Raum 4"]);
    expect(saveButton().disabled).toBe(false);
  });

  it("starts the other workspace afresh, and a save of the previous one that ends later changes nothing there", async () => {
    const saved = deferred<unknown>();
    const first = weeklyStore("member", { [`POST ${BASE}/events`]: () => saved.promise });
    const { rerender } = render(<WorkspaceCalendarScreen />);
    await screen.findByText(/^Woche /);
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Retro" } });
    fireEvent.click(saveButton());

    const second = weeklyStore("member", {}, {}, "bidirectional", "ws-2");
    rerender(<WorkspaceCalendarScreen />);
    expect((screen.getByLabelText("Titel") as HTMLInputElement).value).toBe("");
    await waitFor(() => expect(second.requests).toHaveLength(1));
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Neu hier" } });
    await waitFor(() => expect(saveButton().disabled).toBe(false));
    await act(async () => saved.resolve({}));
    expect((screen.getByLabelText("Titel") as HTMLInputElement).value).toBe("Neu hier");
    expect(first.requests.filter((r) => r.method === "GET")).toHaveLength(1);
    expect(second.requests).toHaveLength(1);
  });
});
