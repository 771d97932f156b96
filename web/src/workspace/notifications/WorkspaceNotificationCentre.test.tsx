import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { fakeWorkspaceRequest } from "../fakeWorkspaceRequest";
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
