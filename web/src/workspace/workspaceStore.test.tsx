import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";

import { DesktopAuthProvider, useDesktopAuth } from "../shared/session/DesktopAuthProvider";
import { removeFakeBridge } from "../shared/testing/fakeNativeBridge";
import { WORKSPACE_CONTEXT_KEY } from "./workspaceContextRecord";
import { useWorkspaces, WorkspaceProvider } from "./workspaceStore";
import { installWorkspaceShell, selectionLog, summary, workspaceRoutes } from "./testing/workspaceTestService";

let logout: () => Promise<void> = async () => {};

function Probe() {
  const store = useWorkspaces();
  logout = useDesktopAuth().logout;
  return (
    <p data-testid="probe">
      {`${store.workspaces.map((w) => w.workspaceId).join(",")}|${store.activeWorkspace?.workspaceId ?? "personal"}`}
    </p>
  );
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeBridge();
});

it("after sign-in lists the workspaces, reopens the saved one, and forgets both on sign-out", async () => {
  localStorage.setItem(
    `${WORKSPACE_CONTEXT_KEY}.u1`,
    JSON.stringify({ version: 1, userId: "u1", context: "workspace", workspaceId: "ws-b" }),
  );
  const fake = installWorkspaceShell(workspaceRoutes([summary("ws-a"), summary("ws-b")]), undefined, {
    auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
    auth_logout: () => ({ authenticated: false, delegations: [] }),
  });
  render(
    <DesktopAuthProvider>
      <WorkspaceProvider>
        <Probe />
      </WorkspaceProvider>
    </DesktopAuthProvider>,
  );
  await waitFor(() => expect(screen.getByTestId("probe").textContent).toBe("ws-a,ws-b|ws-b"));
  await act(() => logout());
  await waitFor(() => expect(screen.getByTestId("probe").textContent).toBe("|personal"));
  expect(selectionLog(fake).slice(-2)).toEqual(["select ws-b", "clear"]);
});

it("reads the list again on focus while visible and signed in, and not after sign-out", async () => {
  const fake = installWorkspaceShell(workspaceRoutes([summary("ws-a")]), undefined, {
    auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
    auth_logout: () => null,
  });
  render(
    <DesktopAuthProvider>
      <WorkspaceProvider>
        <Probe />
      </WorkspaceProvider>
    </DesktopAuthProvider>,
  );
  const listReads = () => fake.callsOf("tavelo_workspace_identity_request").length;
  await waitFor(() => expect(screen.getByTestId("probe").textContent).toBe("ws-a|personal"));
  expect(listReads()).toBe(1);
  act(() => {
    window.dispatchEvent(new Event("focus"));
  });
  await waitFor(() => expect(listReads()).toBe(2));

  const visibility = Object.getOwnPropertyDescriptor(document, "visibilityState");
  Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
  try {
    act(() => {
      window.dispatchEvent(new Event("focus"));
    });
  } finally {
    if (visibility) Object.defineProperty(document, "visibilityState", visibility);
    else delete (document as { visibilityState?: string }).visibilityState;
  }
  await act(() => logout());
  act(() => {
    window.dispatchEvent(new Event("focus"));
  });
  await act(async () => {});
  expect(listReads()).toBe(2);
});

it("refuses to be used outside its provider", () => {
  const Outside = () => {
    useWorkspaces();
    return null;
  };
  expect(() => render(<Outside />)).toThrow("useWorkspaces must be used within WorkspaceProvider");
});
