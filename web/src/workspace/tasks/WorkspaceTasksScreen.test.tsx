import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { WorkspaceTasksScreen } from "./WorkspaceTasksScreen";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

const BASE = "/api/workspaces/v1/ws-1/tasks";
const task = (taskId: string, over: Record<string, unknown> = {}) => ({
  taskId,
  projectId: null,
  title: `Aufgabe ${taskId}`,
  description: "",
  status: "todo",
  priority: "normal",
  dueAtUtc: null,
  createdByMembershipId: "m-owner",
  version: 2,
  ...over,
});

function tasksStore(role: string, tasks: unknown[], extra: Parameters<typeof areaStore>[0]["routes"] = {}) {
  const current = member("m-me", role, "Ich");
  const fake = areaStore({
    current,
    members: [current, member("m-owner", "owner", "Olga"), member("m-gone", "member", "Gitte", { status: "left" })],
    routes: {
      [`GET ${BASE}?limit=100`]: () => ({ items: tasks, nextCursor: null }),
      [`GET ${BASE}/projects?limit=100`]: () => ({ items: [{ projectId: "p1", name: "Launch", description: "", color: "#2563EB", archived: false, createdByMembershipId: "m-owner", version: 1 }], nextCursor: null }),
      ...extra,
    },
  });
  store.current = fake.value;
  return fake;
}

const column = (name: string) => screen.getByRole("region", { name });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("the task board", () => {
  it("creates a task from the editor with the body in the service's order and reloads", async () => {
    const created = task("t-new", { title: "Plakat drucken", status: "todo" });
    const listed = [task("t1", { status: "done" })];
    const fake = tasksStore("owner", listed, {
      [`POST ${BASE}`]: () => {
        listed.push(created);
        return created;
      },
    });
    render(<WorkspaceTasksScreen />);
    await waitFor(() => expect(within(column("Erledigt")).getByText("Aufgabe t1")).toBeTruthy());
    expect(screen.getByText("Launch", { selector: "option" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Aufgabe" }));
    const save = screen.getByRole("button", { name: "Speichern" }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: " P " } });
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "  Plakat drucken " } });
    fireEvent.change(screen.getByLabelText("Beschreibung"), { target: { value: " A2, matt " } });
    fireEvent.change(screen.getByLabelText("Projekt"), { target: { value: "p1" } });
    fireEvent.change(screen.getByLabelText("Priorität"), { target: { value: "high" } });
    fireEvent.change(screen.getByLabelText("Fällig am"), { target: { value: "2024-05-01T10:30" } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Olga" }));
    expect(screen.queryByRole("checkbox", { name: "Gitte" })).toBeNull();
    fireEvent.change(screen.getByLabelText("Checkliste"), { target: { value: "[x] Entwurf\n[ ] Druck" } });
    fireEvent.click(screen.getByRole("button", { name: "Verknüpfung hinzufügen" }));
    fireEvent.click(screen.getByRole("button", { name: "Verknüpfung hinzufügen" }));
    fireEvent.change(screen.getAllByLabelText("ID")[0], { target: { value: " wiki-7 " } });
    fireEvent.change(screen.getAllByLabelText("Bezeichnung")[0], { target: { value: " Briefing " } });
    fireEvent.change(screen.getAllByLabelText("ID")[1], { target: { value: "ohne-label" } });
    fireEvent.click(save);

    await screen.findByText("Aufgabe angelegt.");
    const [post] = fake.writes();
    expect(post.path).toBe(BASE);
    const body = post.body as Record<string, unknown>;
    expect(Object.keys(body)).toEqual([
      "projectId", "title", "description", "status", "priority", "assigneeMembershipIds", "dueAtUtc",
      "checklist", "links", "expectedVersion", "clientRequestId",
    ]);
    expect(body).toMatchObject({
      projectId: "p1",
      title: "Plakat drucken",
      description: "A2, matt",
      status: "todo",
      priority: "high",
      assigneeMembershipIds: ["m-owner"],
      dueAtUtc: new Date("2024-05-01T10:30").toISOString(),
      checklist: [
        { checklistItemId: "", completed: true, text: "Entwurf" },
        { checklistItemId: "", completed: false, text: "Druck" },
      ],
      links: [{ kind: "wiki", entityId: "wiki-7", label: "Briefing" }],
      expectedVersion: 0,
    });
    expect(body.clientRequestId).toMatch(/^[0-9a-f-]{36}$/);
    expect(screen.queryByLabelText("Titel")).toBeNull();
    expect(screen.getByRole("heading", { name: "Plakat drucken" })).toBeTruthy();
    await waitFor(() => expect(fake.requests.filter((r) => r.path === `${BASE}?limit=100`)).toHaveLength(2));
  });

  it("lets an assignee change the status but offers no edit, and a guest neither a task nor a project form", async () => {
    const assigned = task("t1", { assigneeMembershipIds: ["m-me"], title: "Mir zugewiesen" });
    const fake = tasksStore("member", [assigned, task("t2", { title: "Fremd" })], {
      [`PUT ${BASE}/t1/status`]: (body) => ({ ...assigned, status: (body as { status: string }).status, version: 3 }),
    });
    render(<WorkspaceTasksScreen />);
    const select = (await screen.findByRole("combobox", { name: "Status von Mir zugewiesen" })) as HTMLSelectElement;
    expect((screen.getByRole("combobox", { name: "Status von Fremd" }) as HTMLSelectElement).disabled).toBe(true);
    fireEvent.change(select, { target: { value: "done" } });
    await waitFor(() => expect(within(column("Erledigt")).getByText("Mir zugewiesen")).toBeTruthy());
    expect(fake.writes()).toEqual([
      { method: "PUT", path: `${BASE}/t1/status`, body: { status: "done", expectedVersion: 2, clientRequestId: expect.any(String) } },
    ]);
    fireEvent.click(screen.getByText("Mir zugewiesen"));
    expect(screen.queryByRole("button", { name: "Bearbeiten" })).toBeNull();

    cleanup();
    tasksStore("guest", [assigned]);
    render(<WorkspaceTasksScreen />);
    await screen.findByText("Mir zugewiesen");
    expect(screen.queryByRole("button", { name: "Aufgabe" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Projekte" }));
    expect(screen.queryByLabelText("Neues Projekt")).toBeNull();
  });

  it("marks overdue open tasks only, filters by Mine and search, and opens the highlighted task", async () => {
    tasksStore("member", [
      task("late", { title: "Rechnung", dueAtUtc: "2020-01-01T00:00:00Z", assigneeMembershipIds: ["m-me"] }),
      task("closed", { title: "Archiv", dueAtUtc: "2020-01-01T00:00:00Z", status: "done", description: "Rechnung alt" }),
    ]);
    render(<WorkspaceTasksScreen highlightedTaskId="closed" />);
    expect(await screen.findByRole("heading", { name: "Archiv" })).toBeTruthy();
    const due = (status: string) => column(status).querySelector("time")!;
    expect([due("Offen").dataset.overdue, due("Erledigt").dataset.overdue]).toEqual(["true", "false"]);
    expect(screen.getByText("1 offen · 2 gesamt", { normalizer: (s) => s.replace(/\s+/g, " ").trim() })).toBeTruthy();

    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "RECHNUNG" } });
    expect(screen.getAllByRole("article")).toHaveLength(2);
    fireEvent.click(screen.getByRole("button", { name: "Meine" }));
    expect(screen.getAllByRole("article").map((card) => card.querySelector("strong")!.textContent)).toEqual(["Rechnung"]);
  });

  it("asks before deleting and sends nothing when the user declines", async () => {
    const fake = tasksStore("owner", [task("t1")], { [`DELETE ${BASE}/t1`]: () => null });
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<WorkspaceTasksScreen />);
    fireEvent.click(await screen.findByText("Aufgabe t1"));
    fireEvent.click(screen.getByRole("button", { name: "Bearbeiten" }));
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    expect(confirm).toHaveBeenLastCalledWith("„Aufgabe t1“ wirklich löschen?");
    expect(fake.writes()).toEqual([]);
    fireEvent.click(screen.getByRole("button", { name: "Löschen" }));
    await screen.findByText("Aufgabe gelöscht.");
    expect(fake.writes()).toEqual([{ method: "DELETE", path: `${BASE}/t1`, body: { expectedVersion: 2, clientRequestId: expect.any(String) } }]);
  });
});

describe("projects", () => {
  it("creates a project that becomes the filter, saves blank names as the old one, archives after asking, and closes on Escape", async () => {
    const created = { projectId: "p2", name: "Messe", description: "", color: "coral", archived: false, createdByMembershipId: "m-owner", version: 1 };
    const launch = { projectId: "p1", name: "Launch", description: "", color: "#2563EB", archived: false, createdByMembershipId: "m-owner", version: 1 };
    const fake = tasksStore("owner", [], {
      [`POST ${BASE}/projects`]: () => created,
      [`GET ${BASE}/projects?limit=100`]: () => ({ items: launch.archived ? [] : [launch], nextCursor: null }),
      [`PUT ${BASE}/projects/p1`]: (body) => Object.assign(launch, body, { version: launch.version + 1 }),
    });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<WorkspaceTasksScreen />);
    const toggle = screen.getByRole("button", { name: "Projekte" });
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    await screen.findByRole("button", { name: "Launch" });

    const create = screen.getByRole("button", { name: "Projekt anlegen" }) as HTMLButtonElement;
    fireEvent.change(screen.getByLabelText("Neues Projekt"), { target: { value: " M " } });
    expect(create.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Neues Projekt"), { target: { value: " Messe " } });
    fireEvent.click(create);
    expect(await screen.findByRole("heading", { name: "Messe" })).toBeTruthy();
    expect(fake.writes()[0].body).toEqual({ name: "Messe", description: "", color: "coral", clientRequestId: expect.any(String) });

    fireEvent.click(screen.getByRole("button", { name: "Launch" }));
    expect((screen.getByLabelText("Farbe") as HTMLSelectElement).value).toBe("blue");
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "  " } });
    fireEvent.change(screen.getByLabelText("Farbe"), { target: { value: "green" } });
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await screen.findByText("Projekt aktualisiert.");
    await waitFor(() => expect(fake.requests.filter((r) => r.path === `${BASE}/projects?limit=100`)).toHaveLength(2));
    await waitFor(() => expect((screen.getByRole("button", { name: "Archivieren" }) as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByRole("button", { name: "Archivieren" }));
    await screen.findByText("Projekt archiviert.");
    expect(confirm).toHaveBeenCalledWith("„Launch“ archivieren?");
    expect(fake.writes().slice(1).map((write) => write.body)).toEqual([
      { name: "Launch", description: "", color: "green", archived: false, expectedVersion: 1, clientRequestId: expect.any(String) },
      { name: "Launch", description: "", color: "green", archived: true, expectedVersion: 2, clientRequestId: expect.any(String) },
    ]);
    expect(screen.getByRole("heading", { name: "Aufgaben" })).toBeTruthy();

    fireEvent.keyDown(screen.getByLabelText("Neues Projekt"), { key: "Escape" });
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(document.activeElement).toBe(toggle);
  });
});

describe("loading", () => {
  it("says so when the service holds more than the 10,000 tasks read", async () => {
    const fake = tasksStore("owner", []);
    fake.value.workspaceRequest = (async (method: string, path: string) => {
      fake.requests.push({ method, path });
      const cursor = Number(new URL(path, "https://x").searchParams.get("cursor") ?? 0);
      if (path.includes("/projects")) return { items: [], nextCursor: null };
      const items = Array.from({ length: 100 }, (_, i) => task(`t${cursor + i}`));
      return { items, nextCursor: String(cursor + 100) };
    }) as WorkspaceStoreValue["workspaceRequest"];
    render(<WorkspaceTasksScreen />);
    // Ten thousand cards would only slow the test down.
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "nichts davon" } });
    expect(await screen.findByRole("note")).toHaveProperty("textContent", "Es werden nur die ersten 10.000 Aufgaben angezeigt.");
    expect(fake.requests.filter((r) => !r.path.includes("/projects"))).toHaveLength(100);
    expect(screen.getByText("0 offen · 0 gesamt", { normalizer: (s) => s.replace(/\s+/g, " ").trim() })).toBeTruthy();
  });

  it("drops a load of the previous workspace that ends after the switch", async () => {
    const slow = deferred<unknown>();
    tasksStore("owner", [], { [`GET ${BASE}?limit=100`]: () => slow.promise });
    const { rerender } = render(<WorkspaceTasksScreen />);
    expect(screen.getByText("Aufgaben werden geladen …")).toBeTruthy();

    const other = areaStore({
      workspaceId: "ws-2",
      current: member("m-owner", "owner"),
      routes: {
        "GET /api/workspaces/v1/ws-2/tasks?limit=100": () => ({ items: [task("fresh", { title: "Neu hier" })], nextCursor: null }),
        "GET /api/workspaces/v1/ws-2/tasks/projects?limit=100": () => ({ items: [], nextCursor: null }),
      },
    });
    store.current = other.value;
    rerender(<WorkspaceTasksScreen />);
    await screen.findByText("Neu hier");
    await act(async () => slow.resolve({ items: [task("stale", { title: "Alt" })], nextCursor: null }));
    expect(screen.queryByText("Alt")).toBeNull();
    expect(screen.getByText("Neu hier")).toBeTruthy();
  });
});

// A service that keeps its tasks: a status change changes them, optionally once its gate opens,
// and a list read answers with what the service held when the read arrived, released only
// when the test says so after holdNextRead.
function statefulTasks(role: string, initial: Record<string, unknown>[], gates: Record<string, Promise<void>> = {}) {
  const held: ReturnType<typeof deferred<void>>[] = [];
  let holdNext = false;
  const tasks = initial.map((item) => ({ ...item }));
  const statusRoutes = Object.fromEntries(
    tasks.map((stored) => [
      `PUT ${BASE}/${String(stored.taskId)}/status`,
      async (body: unknown) => {
        await gates[String(stored.taskId)];
        Object.assign(stored, { status: (body as { status: string }).status, version: (stored.version as number) + 1 });
        return { ...stored };
      },
    ]),
  );
  const fake = tasksStore(role, [], {
    [`GET ${BASE}?limit=100`]: async () => {
      const snapshot = tasks.map((item) => ({ ...item }));
      if (holdNext) {
        holdNext = false;
        const gate = deferred<void>();
        held.push(gate);
        await gate.promise;
      }
      return { items: snapshot, nextCursor: null };
    },
    [`PUT ${BASE}/projects/p1`]: () => ({}),
    ...statusRoutes,
  });
  const statusWrites = () => fake.writes().filter((write) => write.path.endsWith("/status"));
  return { fake, held, statusWrites, holdNextRead: () => (holdNext = true) };
}

const statusOf = (title: string) => screen.getByRole("combobox", { name: `Status von ${title}` }) as HTMLSelectElement;

describe("writes and list reads that overlap", () => {
  it("does not let a list read begun before a status change bring the old status back, and sends the new version next", async () => {
    const service = statefulTasks("owner", [task("t1", { title: "Plakat", projectId: "p1" })]);
    render(<WorkspaceTasksScreen />);
    await screen.findByText("Plakat");

    // Saving the project reads the lists again; that read is held back.
    fireEvent.click(screen.getByRole("button", { name: "Projekte" }));
    fireEvent.click(await screen.findByRole("button", { name: "Launch" }));
    service.holdNextRead();
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));
    await waitFor(() => expect(service.held).toHaveLength(1));
    fireEvent.change(statusOf("Plakat"), { target: { value: "inProgress" } });
    await waitFor(() => expect(within(column("In Arbeit")).getByText("Plakat")).toBeTruthy());

    await act(async () => service.held[0].resolve());
    await waitFor(() => expect(statusOf("Plakat").disabled).toBe(false));
    expect(within(column("In Arbeit")).getByText("Plakat")).toBeTruthy();
    fireEvent.change(statusOf("Plakat"), { target: { value: "done" } });
    await waitFor(() => expect(service.statusWrites()).toHaveLength(2));
    expect(service.statusWrites().map((write) => write.body)).toEqual([
      { status: "inProgress", expectedVersion: 2, clientRequestId: expect.any(String) },
      { status: "done", expectedVersion: 3, clientRequestId: expect.any(String) },
    ]);
  });

  it("keeps one task's status select disabled while its change runs, whatever another task's change does", async () => {
    const gates = { t1: deferred<void>(), t2: deferred<void>() };
    const service = statefulTasks("owner", [task("t1", { title: "Eins" }), task("t2", { title: "Zwei" })], {
      t1: gates.t1.promise,
      t2: gates.t2.promise,
    });
    render(<WorkspaceTasksScreen />);
    await screen.findByText("Eins");
    fireEvent.change(statusOf("Eins"), { target: { value: "done" } });
    fireEvent.change(statusOf("Zwei"), { target: { value: "blocked" } });
    await act(async () => gates.t2.resolve());
    await waitFor(() => expect(within(column("Blockiert")).getByText("Zwei")).toBeTruthy());
    expect(statusOf("Eins").disabled).toBe(true);
    fireEvent.change(statusOf("Eins"), { target: { value: "cancelled" } });
    expect(service.statusWrites().map((write) => write.path)).toEqual([`${BASE}/t1/status`, `${BASE}/t2/status`]);
    await act(async () => gates.t1.resolve());
    await waitFor(() => expect(within(column("Erledigt")).getByText("Eins")).toBeTruthy());
    expect(statusOf("Eins").disabled).toBe(false);
  });

  it("keeps the project form's edit in progress through a reload caused by a task save", async () => {
    const fake = tasksStore("owner", [], { [`POST ${BASE}`]: () => task("t-new", { title: "Neu" }) });
    render(<WorkspaceTasksScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Projekte" }));
    fireEvent.click(await screen.findByRole("button", { name: "Launch" }));
    fireEvent.change(screen.getByLabelText("Name"), { target: { value: "Launch 2025" } });
    fireEvent.click(screen.getByRole("button", { name: "Aufgabe" }));
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Neu" } });
    fireEvent.click(within(screen.getByRole("complementary", { name: "Details" })).getByRole("button", { name: "Speichern" }));
    await screen.findByText("Aufgabe angelegt.");
    await waitFor(() => expect(fake.requests.filter((r) => r.path === `${BASE}/projects?limit=100`)).toHaveLength(2));
    await waitFor(() => expect(screen.queryByText("Aufgaben werden geladen …")).toBeNull());
    expect((screen.getByLabelText("Name") as HTMLInputElement).value).toBe("Launch 2025");
  });

  it("keeps the typed project name when its creation fails", async () => {
    tasksStore("owner", [], {
      [`POST ${BASE}/projects`]: () => {
        throw "[workspace-http-status:409] Gibt es schon.";
      },
    });
    render(<WorkspaceTasksScreen />);
    fireEvent.click(screen.getByRole("button", { name: "Projekte" }));
    fireEvent.change(await screen.findByLabelText("Neues Projekt"), { target: { value: "Messe" } });
    fireEvent.click(screen.getByRole("button", { name: "Projekt anlegen" }));
    expect((await screen.findByRole("alert")).textContent).toBe("[workspace-http-status:409] Gibt es schon.");
    expect((screen.getByLabelText("Neues Projekt") as HTMLInputElement).value).toBe("Messe");
  });
});

describe("editing a task", () => {
  it.each([
    { outcome: "an update is sent by PUT with the task's version and closes the editor", fails: false },
    { outcome: "a failed update keeps the editor open with the input", fails: true },
  ])("$outcome", async ({ fails }) => {
    const existing = task("t1", {
      title: "Plakat",
      version: 7,
      checklist: [{ checklistItemId: "c1", completed: false, text: "Entwurf" }],
    });
    const fake = tasksStore("owner", [existing], {
      [`PUT ${BASE}/t1`]: (body) => {
        if (fails) throw "[workspace-http-status:409] Die Aufgabe wurde geändert.";
        return Object.assign(existing, body, { version: 8 });
      },
    });
    render(<WorkspaceTasksScreen />);
    fireEvent.click(await screen.findByText("Plakat"));
    fireEvent.click(screen.getByRole("button", { name: "Bearbeiten" }));
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Plakat A2" } });
    fireEvent.change(screen.getByLabelText("Checkliste"), { target: { value: "[x] Entwurf" } });
    fireEvent.click(screen.getByRole("button", { name: "Speichern" }));

    if (fails) {
      expect((await screen.findByRole("alert")).textContent).toBe("[workspace-http-status:409] Die Aufgabe wurde geändert.");
      expect((screen.getByLabelText("Titel") as HTMLInputElement).value).toBe("Plakat A2");
      expect((screen.getByLabelText("Checkliste") as HTMLTextAreaElement).value).toBe("[x] Entwurf");
    } else {
      await screen.findByText("Aufgabe aktualisiert.");
      expect(screen.queryByLabelText("Titel")).toBeNull();
      expect(screen.getByRole("heading", { name: "Plakat A2" })).toBeTruthy();
    }
    expect(fake.writes()).toHaveLength(1);
    expect(fake.writes()[0]).toMatchObject({
      method: "PUT",
      path: `${BASE}/t1`,
      body: { title: "Plakat A2", expectedVersion: 7, checklist: [{ checklistItemId: "c1", completed: true, text: "Entwurf" }] },
    });
  });
});

describe("an editor opened while a save or delete runs", () => {
  it.each([
    { action: "a save", method: "PUT", button: "Speichern", notice: "Aufgabe aktualisiert." },
    { action: "a delete", method: "DELETE", button: "Löschen", notice: "Aufgabe gelöscht." },
  ])("keeps its input when $action of the previous task ends", async ({ method, button, notice }) => {
    const answer = deferred<unknown>();
    const fake = tasksStore("owner", [task("t1", { title: "Plakat" })], { [`${method} ${BASE}/t1`]: () => answer.promise });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<WorkspaceTasksScreen />);
    fireEvent.click(await screen.findByText("Plakat"));
    fireEvent.click(screen.getByRole("button", { name: "Bearbeiten" }));
    fireEvent.click(screen.getByRole("button", { name: button }));
    fireEvent.click(screen.getByRole("button", { name: "Aufgabe" }));
    fireEvent.change(screen.getByLabelText("Titel"), { target: { value: "Zweite" } });

    await act(async () => answer.resolve(task("t1", { title: "Plakat", version: 3 })));
    await screen.findByText(notice);
    await waitFor(() => expect(fake.requests.filter((r) => r.path === `${BASE}?limit=100`)).toHaveLength(2));
    expect((screen.getByLabelText("Titel") as HTMLInputElement).value).toBe("Zweite");
    expect(fake.writes().map((write) => write.method)).toEqual([method]);
  });
});
