import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../testing/fakeWorkspaceRequest";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { WorkspaceNotificationCentre } from "./WorkspaceNotificationCentre";
import type { NotificationPreference, WorkspaceNotificationItem } from "./notificationRecords";

const state = vi.hoisted(() => ({ store: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", () => ({ useWorkspaces: () => state.store }));
vi.mock("../../shared/session/DesktopAuthProvider", () => ({ useDesktopAuth: () => ({ native: true }) }));

const BASE = "/api/workspaces/v1/ws1/notifications";

const item = (id: string, read: boolean): WorkspaceNotificationItem => ({
  notificationId: id,
  kind: "message",
  title: `New message in #${id}`,
  body: `Body ${id}`,
  createdAtUtc: "2025-01-01T10:00:00Z",
  readAtUtc: read ? "2025-01-01T11:00:00Z" : null,
  deepLink: `tavelo://workspace/ws1/channels/ch-${id}`,
});

const preference = (patch: Partial<NotificationPreference> = {}): NotificationPreference => ({
  pushEnabled: true,
  emailEnabled: false,
  desktopEnabled: false,
  mentionsOnly: false,
  mutedUntilUtc: null,
  quietHours: null,
  version: 3,
  ...patch,
});

function setup(routes: Parameters<typeof fakeWorkspaceRequest>[0] = {}) {
  const api = fakeWorkspaceRequest({
    [`GET ${BASE}?limit=50`]: () => ({ items: [item("a", false), item("b", true)], nextCursor: "p2", unreadCount: 1 }),
    [`GET ${BASE}?limit=50&cursor=p2`]: () => ({ items: [item("c", true)], nextCursor: null, unreadCount: 1 }),
    [`GET ${BASE}/preference`]: () => preference(),
    ...routes,
  });
  state.store = { activeWorkspace: { workspaceId: "ws1" }, workspaceRequest: api.request } as unknown as WorkspaceStoreValue;
  return api;
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe("WorkspaceNotificationCentre", () => {
  it("marks a notification read, tells listeners and navigates to its link", async () => {
    const api = setup({ [`PUT ${BASE}/a/read`]: () => ({}) });
    installFakeBridge({});
    const onNavigate = vi.fn();
    const changed = vi.fn();
    window.addEventListener("tavelo:workspace-notifications-changed", changed);
    render(<WorkspaceNotificationCentre onNavigate={onNavigate} />);
    fireEvent.click(await screen.findByText("Neue Nachricht in #a"));
    await waitFor(() => expect(onNavigate).toHaveBeenCalled());
    expect(onNavigate.mock.calls[0][0]).toMatchObject({ workspaceId: "ws1", workspaceArea: "channel", workspaceEntityId: "ch-a" });
    expect(api.callsTo("PUT", `${BASE}/a/read`)).toHaveLength(1);
    expect((changed.mock.calls[0][0] as CustomEvent).detail).toEqual({ workspaceId: "ws1" });
    window.removeEventListener("tavelo:workspace-notifications-changed", changed);
  });

  it("hides read rows under the unread filter and still pages older ones", async () => {
    setup();
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    await screen.findByText("Neue Nachricht in #b");
    fireEvent.click(screen.getByRole("checkbox", { name: "Nur ungelesene" }));
    expect(screen.queryByText("Neue Nachricht in #b")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Ältere Benachrichtigungen laden" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Ältere Benachrichtigungen laden" })).toBeNull());
    expect(document.querySelectorAll(".workspace-notification-row")).toHaveLength(1);
  });

  it("leaves Desktop off when the system permission is denied", async () => {
    const api = setup();
    const fake = installFakeBridge({ tavelo_notification_permission: () => "denied" });
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    const desktop = await screen.findByRole("checkbox", { name: "Desktop" });
    fireEvent.click(desktop);
    expect((await screen.findByRole("alert")).textContent).toContain("Desktop-Mitteilungen sind im Betriebssystem nicht erlaubt.");
    expect(fake.callsOf("tavelo_notification_permission")).toEqual([{ request: false }, { request: true }]);
    expect(api.callsTo("PUT", `${BASE}/preference`)).toHaveLength(0);
    expect((desktop as HTMLInputElement).checked).toBe(false);
  });

  it("sends the same request id when the same quiet hours are saved again after a failure", async () => {
    let fail = true;
    const api = setup({
      [`PUT ${BASE}/quiet-hours`]: (body) => {
        if (fail) throw "[workspace-http-status:503] Später.";
        return preference({ quietHours: (body as { quietHours: NotificationPreference["quietHours"] }).quietHours, version: 4 });
      },
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    fireEvent.click(await screen.findByRole("checkbox", { name: "Ruhezeiten aktivieren" }));
    const save = screen.getByRole("button", { name: "Ruhezeiten speichern" });
    fireEvent.click(save);
    await screen.findByText("[workspace-http-status:503] Später.");
    fail = false;
    fireEvent.click(save);
    await waitFor(() => expect(api.callsTo("PUT", `${BASE}/quiet-hours`)).toHaveLength(2));
    const [first, second] = api.callsTo("PUT", `${BASE}/quiet-hours`).map((call) => call.body as Record<string, unknown>);
    expect(second.clientRequestId).toBe(first.clientRequestId);
    expect(first).toMatchObject({ expectedVersion: 3, quietHours: { startMinute: 1320, endMinute: 420 } });
  });

  it("warns that a stored quiet-hours record is not valid", async () => {
    setup({
      [`GET ${BASE}/preference`]: () =>
        preference({ quietHours: { timeZoneId: "Mars/Olympus", startMinute: 60, endMinute: 120, daysOfWeek: ["monday"] } }),
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    expect((await screen.findByRole("alert")).textContent).toContain("Die gespeicherten Ruhezeiten sind ungültig.");
  });
});

// Lets the fake requests and React settle while the timers are fake.
const settle = () => act(async () => vi.advanceTimersByTimeAsync(0));

describe("paging and the periodic read", () => {
  afterEach(() => vi.useRealTimers());

  it("reads the next page once for a double click, and later reads keep exactly the pages loaded", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    const older = deferred<unknown>();
    let heldOnce = false;
    const api = setup({
      [`GET ${BASE}?limit=50&cursor=p2`]: async () => {
        if (!heldOnce) {
          heldOnce = true;
          await older.promise;
        }
        return { items: [item("c", true)], nextCursor: "p3", unreadCount: 1 };
      },
      [`GET ${BASE}?limit=50&cursor=p3`]: () => ({ items: [item("d", true)], nextCursor: null, unreadCount: 1 }),
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    await settle();
    const olderButton = screen.getByRole("button", { name: "Ältere Benachrichtigungen laden" });
    fireEvent.click(olderButton);
    fireEvent.click(olderButton);
    await act(async () => older.resolve(undefined));
    await settle();
    expect(api.callsTo("GET", `${BASE}?limit=50&cursor=p2`)).toHaveLength(1);
    expect(document.querySelectorAll(".workspace-notification-row")).toHaveLength(3);

    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    expect(api.callsTo("GET", `${BASE}?limit=50`)).toHaveLength(2);
    expect(api.callsTo("GET", `${BASE}?limit=50&cursor=p2`)).toHaveLength(2);
    expect(api.callsTo("GET", `${BASE}?limit=50&cursor=p3`)).toHaveLength(0);
  });

  it("names a read's transport failure in the interface's language until the next read succeeds", async () => {
    localStorage.setItem(LOCALE_KEY, "es");
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    try {
      let reads = 0;
      setup({
        [`GET ${BASE}?limit=50`]: () => {
          if (++reads === 1) throw "error sending request: CONNECT tunnel failed, response 403";
          return { items: [item("a", false)], nextCursor: null, unreadCount: 1 };
        },
      });
      installFakeBridge({});
      render(
        <LocaleProvider>
          <WorkspaceNotificationCentre onNavigate={() => {}} />
        </LocaleProvider>,
      );
      expect((await screen.findByRole("alert")).textContent).toBe("El proxy rechazó la conexión. Comprueba la configuración del proxy.");
      await act(async () => vi.advanceTimersByTimeAsync(30_000));
      await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
      expect(reads).toBe(2);
    } finally {
      vi.useRealTimers();
      localStorage.clear();
    }
  });

  it("reads every 30 s while open, with the pages loaded joined without repeats, and stops when closed", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    let firstPage = [item("a", false), item("b", true)];
    const api = setup({
      [`GET ${BASE}?limit=50`]: () => ({ items: firstPage, nextCursor: "p2", unreadCount: 1 }),
      [`GET ${BASE}?limit=50&cursor=p2`]: () => ({ items: [item("b", false), item("c", true)], nextCursor: null, unreadCount: 1 }),
    });
    installFakeBridge({});
    const view = render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Ältere Benachrichtigungen laden" }));
    await settle();
    firstPage = [item("new", false), item("a", true), item("b", true)];
    await act(async () => vi.advanceTimersByTimeAsync(30_000));
    const rows = [...document.querySelectorAll(".workspace-notification-row")];
    expect(rows.map((row) => row.querySelector("span")?.textContent)).toEqual(["Body new", "Body a", "Body b", "Body c"]);
    expect(rows.map((row) => (row as HTMLElement).dataset.unread ?? "")).toEqual(["true", "", "true", ""]);

    const reads = api.callsTo("GET", `${BASE}?limit=50`).length;
    view.unmount();
    await act(async () => vi.advanceTimersByTimeAsync(90_000));
    expect(api.callsTo("GET", `${BASE}?limit=50`)).toHaveLength(reads);
  });

  it.each([
    { state: "the unread filter with nothing unread", first: { items: [item("b", true)], nextCursor: null, unreadCount: 0 }, unreadOnly: true, older: false, text: "Alles gelesen" },
    { state: "nothing on the pages read beyond the first", first: { items: [], nextCursor: "p2", unreadCount: 2 }, unreadOnly: false, older: true, text: "Keine Treffer auf dieser Seite" },
    { state: "an empty inbox", first: { items: [], nextCursor: null, unreadCount: 0 }, unreadOnly: false, older: false, text: "Noch keine Aktivität" },
  ])("says so for $state", async ({ first, unreadOnly, older, text }) => {
    setup({
      [`GET ${BASE}?limit=50`]: () => first,
      [`GET ${BASE}?limit=50&cursor=p2`]: () => ({ items: [], nextCursor: null, unreadCount: 2 }),
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    expect(screen.getByRole("status").textContent).toBe("Aktivität wird geladen …");
    await waitFor(() => expect(screen.queryByRole("status")).toBeNull());
    if (unreadOnly) fireEvent.click(screen.getByRole("checkbox", { name: "Nur ungelesene" }));
    if (older) fireEvent.click(screen.getByRole("button", { name: "Ältere Benachrichtigungen laden" }));
    expect((await screen.findByRole("heading", { name: text })).nextElementSibling?.textContent).toBe("Neue Benachrichtigungen erscheinen hier.");
  });
});

describe("marking and delivery settings", () => {
  it("marks all as read once, tells listeners and reads again, and is disabled with nothing unread", async () => {
    let unread = 1;
    const api = setup({
      [`GET ${BASE}?limit=50`]: () => ({ items: [item("a", unread === 0)], nextCursor: null, unreadCount: unread }),
      [`POST ${BASE}/read-all`]: () => {
        unread = 0;
        return {};
      },
    });
    installFakeBridge({});
    const changed = vi.fn();
    window.addEventListener("tavelo:workspace-notifications-changed", changed);
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    const markAll = (await screen.findByRole("button", { name: "Alle als gelesen markieren" })) as HTMLButtonElement;
    await waitFor(() => expect(markAll.disabled).toBe(false));
    fireEvent.click(markAll);
    fireEvent.click(markAll);
    await waitFor(() => expect(markAll.disabled).toBe(true));
    await waitFor(() => expect(api.callsTo("GET", `${BASE}?limit=50`)).toHaveLength(2));
    expect(api.callsTo("POST", `${BASE}/read-all`).map((call) => call.body)).toEqual([{ clientRequestId: expect.any(String) }]);
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener("tavelo:workspace-notifications-changed", changed);
  });

  it("saves a switch as the whole preference with its version, keeping fields it does not know", async () => {
    const api = setup({
      [`GET ${BASE}/preference`]: () => preference({ channelOverrides: { c1: "mute" } }),
      [`PUT ${BASE}/preference`]: (body) => ({ ...(body as object), version: 4 }),
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    const push = (await screen.findByRole("checkbox", { name: "Push" })) as HTMLInputElement;
    fireEvent.click(push);
    await waitFor(() => expect(push.checked).toBe(false));
    expect(api.callsTo("PUT", `${BASE}/preference`).map((call) => call.body)).toEqual([
      { ...preference({ channelOverrides: { c1: "mute" } }), pushEnabled: false, expectedVersion: 3, clientRequestId: expect.any(String) },
    ]);
  });

  it("pauses for the chosen time, shows until when, and ends the pause with Off", async () => {
    const saved: NotificationPreference[] = [];
    const api = setup({
      [`PUT ${BASE}/preference`]: (body) => {
        const next = { ...(body as NotificationPreference), version: 4 + saved.length };
        saved.push(next);
        return next;
      },
    });
    installFakeBridge({});
    render(<WorkspaceNotificationCentre onNavigate={() => {}} />);
    const pause = (await screen.findByRole("combobox", { name: "Nicht stören" })) as HTMLSelectElement;
    expect([...pause.options].map((option) => option.textContent)).toEqual(["Aus", "30 min", "1 h", "4 h", "24 h"]);
    const before = Date.now();
    fireEvent.change(pause, { target: { value: "60" } });
    await waitFor(() => expect(pause.value).toBe("active"));
    const until = Date.parse(saved[0].mutedUntilUtc!);
    expect(until - before).toBeGreaterThanOrEqual(3_600_000);
    expect(until - Date.now()).toBeLessThanOrEqual(3_600_000);
    const clock = new Date(until).toLocaleTimeString("de-DE", { hour: "2-digit", minute: "2-digit" });
    expect(pause.options[1].textContent).toBe(`Bis ${clock}`);

    fireEvent.change(pause, { target: { value: "off" } });
    await waitFor(() => expect(pause.value).toBe("off"));
    expect(saved[1].mutedUntilUtc).toBeNull();
    expect(api.callsTo("PUT", `${BASE}/preference`).map((call) => (call.body as { expectedVersion: number }).expectedVersion)).toEqual([3, 4]);
  });
});
