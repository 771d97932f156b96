import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { AutomationPanel, STATUS_POLL_MS } from "./AutomationGrantsPanel";
import { DISABLED_GRANT } from "./automationGrants";
import type { GrantStatus } from "./automationGrants";

const workspaces = vi.hoisted(() => ({
  current: {
    activeWorkspace: { workspaceId: "ws-1", name: "Nordwerk" },
    bootstrap: { currentMembership: { membershipId: "m-1" } },
  } as unknown as WorkspaceStoreValue,
}));
vi.mock("../workspaceStore", () => ({ useWorkspaces: () => workspaces.current }));

const workspaceOne = workspaces.current;

const grant = (over: Partial<GrantStatus> = {}): GrantStatus => ({
  enabled: true,
  workspaceId: "ws-1",
  capabilities: ["workspaceRead", "messagesRead"],
  expiresAtUnix: 1_900_000_000,
  ...over,
});

const submit = () => screen.getByRole("button", { name: "Lokalen Zugriff freigeben" });
const box = (name: string) => screen.getByRole("checkbox", { name });

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  workspaces.current = workspaceOne;
  removeFakeBridge();
  vi.useRealTimers();
});

describe("allowing access", () => {
  it("sends the active workspace, the capabilities in ticking order and the duration, and shows the grant", async () => {
    const fake = installFakeBridge({
      tavelo_automation_status: () => DISABLED_GRANT,
      tavelo_automation_enable: (args) => {
        const { config } = args as { config: { capabilities: string[] } };
        return grant({ capabilities: config.capabilities });
      },
    });
    render(<AutomationPanel />);
    await waitFor(() => expect(fake.callsOf("tavelo_automation_status")).toHaveLength(1));

    fireEvent.click(box("Inhalte in der App öffnen"));
    fireEvent.click(box("Dateien lesen und herunterladen"));
    fireEvent.click(box("Dateien lesen und herunterladen"));
    fireEvent.change(screen.getByRole("combobox"), { target: { value: "240" } });
    fireEvent.click(submit());

    await screen.findByRole("button", { name: "Zugriff beenden" });
    expect(fake.callsOf("tavelo_automation_enable")).toEqual([
      {
        config: {
          workspaceId: "ws-1",
          capabilities: ["workspaceRead", "messagesRead", "meetingsRead", "navigation", "filesRead"],
          durationMinutes: 240,
        },
      },
    ]);
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();
    expect(screen.getByText("Nordwerk")).toBeTruthy();
    expect(screen.getByText(new Date(1_900_000_000_000).toLocaleString("de-DE"))).toBeTruthy();
    expect(screen.getByText("Inhalte in der App öffnen")).toBeTruthy();
  });

  it("cannot be submitted with every capability unticked", async () => {
    installFakeBridge({ tavelo_automation_status: () => DISABLED_GRANT });
    render(<AutomationPanel />);
    expect((submit() as HTMLButtonElement).disabled).toBe(false);
    for (const name of [
      "Workspace und Kanäle lesen",
      "Nachrichten lesen und suchen",
      "Dateien lesen und herunterladen",
      "Meetinginformationen lesen",
    ])
      fireEvent.click(box(name));
    expect((submit() as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows the native refusal and keeps the form", async () => {
    installFakeBridge({
      tavelo_automation_status: () => DISABLED_GRANT,
      tavelo_automation_enable: () => {
        throw "Unbekannte Fähigkeit.";
      },
    });
    render(<AutomationPanel />);
    fireEvent.click(submit());
    expect((await screen.findByRole("alert")).textContent).toBe("Unbekannte Fähigkeit.");
    expect(screen.getByText("Nicht verbunden")).toBeTruthy();
    expect((submit() as HTMLButtonElement).disabled).toBe(false);
  });

  it("is not overwritten by a status read that started before it and finished after it", async () => {
    const staleRead = deferred<GrantStatus>();
    let reads = 0;
    installFakeBridge({
      tavelo_automation_status: () => (++reads === 1 ? staleRead.promise : DISABLED_GRANT),
      tavelo_automation_enable: () => grant(),
    });
    render(<AutomationPanel />);
    fireEvent.click(submit());
    await screen.findByRole("button", { name: "Zugriff beenden" });
    await act(async () => staleRead.resolve(DISABLED_GRANT));
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();
  });
});

describe("an active grant", () => {
  it("names a grant of another workspace by its id and an unknown capability raw", async () => {
    installFakeBridge({
      tavelo_automation_status: () => grant({ workspaceId: "ws-other", capabilities: ["filesRead", "futureThing"] }),
    });
    render(<AutomationPanel />);
    expect(await screen.findByText("ws-other")).toBeTruthy();
    expect(screen.queryByText("Nordwerk")).toBeNull();
    expect(screen.getByText("Dateien lesen und herunterladen")).toBeTruthy();
    expect(screen.getByText("futureThing")).toBeTruthy();
  });

  it("shows the form at once after revoke, and keeps the grant when revoke fails", async () => {
    let revokeFails = true;
    const fake = installFakeBridge({
      tavelo_automation_status: () => grant(),
      tavelo_automation_revoke: () => {
        if (revokeFails) throw "Widerruf fehlgeschlagen.";
        return null;
      },
    });
    render(<AutomationPanel />);
    fireEvent.click(await screen.findByRole("button", { name: "Zugriff beenden" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Widerruf fehlgeschlagen.");
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();

    revokeFails = false;
    fireEvent.click(screen.getByRole("button", { name: "Zugriff beenden" }));
    await screen.findByRole("button", { name: "Lokalen Zugriff freigeben" });
    expect(screen.getByText("Nicht verbunden")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(fake.callsOf("tavelo_automation_revoke")).toEqual([{}, {}]);
    expect(fake.callsOf("tavelo_automation_status")).toHaveLength(1);
  });
});

describe("status polling", () => {
  it("reads every 15 s, shows the form once the grant expired, clears a shown failure and stops on close", async () => {
    vi.useFakeTimers();
    const answers: (GrantStatus | string)[] = [grant(), "Status nicht lesbar.", DISABLED_GRANT];
    const fake = installFakeBridge({
      tavelo_automation_status: () => {
        const next = answers.shift() ?? DISABLED_GRANT;
        if (typeof next === "string") throw next;
        return next;
      },
    });
    const view = render(<AutomationPanel />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();

    await act(() => vi.advanceTimersByTimeAsync(STATUS_POLL_MS - 1));
    expect(fake.callsOf("tavelo_automation_status")).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByRole("alert").textContent).toBe("Status nicht lesbar.");
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();

    await act(() => vi.advanceTimersByTimeAsync(STATUS_POLL_MS));
    expect(screen.getByText("Nicht verbunden")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();

    view.unmount();
    await vi.advanceTimersByTimeAsync(STATUS_POLL_MS * 2);
    expect(fake.callsOf("tavelo_automation_status")).toHaveLength(3);
  });

  it("skips reads while an enable runs", async () => {
    vi.useFakeTimers();
    const enabling = deferred<GrantStatus>();
    const fake = installFakeBridge({
      tavelo_automation_status: () => DISABLED_GRANT,
      tavelo_automation_enable: () => enabling.promise,
    });
    render(<AutomationPanel />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(submit());
    expect(screen.getByRole("button", { name: "Verbinden …" })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(STATUS_POLL_MS));
    expect(fake.callsOf("tavelo_automation_status")).toHaveLength(1);
    await act(async () => enabling.resolve(grant()));
    expect(screen.getByText("Freigabe aktiv")).toBeTruthy();
  });
});

it("a panel re-created by a workspace switch while an enable runs waits for it and then shows the grant", async () => {
  const enabling = deferred<GrantStatus>();
  let granted = false;
  const fake = installFakeBridge({
    tavelo_automation_status: () => (granted ? grant() : DISABLED_GRANT),
    tavelo_automation_enable: () => enabling.promise,
  });
  const view = render(<AutomationPanel />);
  await waitFor(() => expect(fake.callsOf("tavelo_automation_status")).toHaveLength(1));
  fireEvent.click(submit());

  workspaces.current = {
    activeWorkspace: { workspaceId: "ws-2", name: "Südhafen" },
    bootstrap: { currentMembership: { membershipId: "m-2" } },
  } as unknown as WorkspaceStoreValue;
  view.rerender(<AutomationPanel />);
  expect(screen.getByText("Nicht verbunden")).toBeTruthy();
  // The native side is still granting: a second enable must not start meanwhile.
  expect((screen.getByRole("button", { name: "Verbinden …" }) as HTMLButtonElement).disabled).toBe(true);

  granted = true;
  await act(async () => enabling.resolve(grant()));
  expect(await screen.findByText("Freigabe aktiv")).toBeTruthy();
  expect(screen.getByText("ws-1")).toBeTruthy();
  expect(fake.callsOf("tavelo_automation_enable")).toHaveLength(1);
});

it("outside the shell explains where the connection is available and disables the form", () => {
  removeFakeBridge();
  render(<AutomationPanel />);
  expect(screen.getByText("Diese Verbindung ist in der installierten Tavelo Desktop-App verfügbar.")).toBeTruthy();
  expect((submit() as HTMLButtonElement).disabled).toBe(true);
  expect(box("Workspace und Kanäle lesen").matches(":disabled")).toBe(true);
});

it("starts afresh for another workspace: defaults ticked again and the running grant read again", async () => {
  const fake = installFakeBridge({ tavelo_automation_status: () => DISABLED_GRANT });
  const view = render(<AutomationPanel />);
  fireEvent.click(box("Workspace und Kanäle lesen"));
  expect((box("Workspace und Kanäle lesen") as HTMLInputElement).checked).toBe(false);

  workspaces.current = {
    activeWorkspace: { workspaceId: "ws-2", name: "Südhafen" },
    bootstrap: { currentMembership: { membershipId: "m-2" } },
  } as unknown as WorkspaceStoreValue;
  view.rerender(<AutomationPanel />);
  expect((box("Workspace und Kanäle lesen") as HTMLInputElement).checked).toBe(true);
  await waitFor(() => expect(fake.callsOf("tavelo_automation_status")).toHaveLength(2));
});

