import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { deferred } from "../../shared/testing/fakeNativeBridge";
import type { WorkspaceInvitation, WorkspaceStoreValue } from "../workspaceStore";
import { WorkspaceInvitationInbox } from "./WorkspaceInvitationInbox";

const store = vi.hoisted(() => ({ current: {} as Partial<WorkspaceStoreValue> }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

const invitation = (invitationId: string, over: Partial<WorkspaceInvitation> = {}): WorkspaceInvitation => ({
  invitationId,
  workspaceId: `ws-${invitationId}`,
  workspaceName: `Team ${invitationId}`,
  teams: [{ name: "Alle" }, { name: "Design" }],
  acceptedAtUtc: null,
  revokedAtUtc: null,
  expiresAtUtc: "2099-01-01T00:00:00Z",
  ...over,
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

it("lists a deep-linked pending invitation once and first, and an expired one disabled", async () => {
  store.current = {
    pendingInvitations: [invitation("old", { expiresAtUtc: "2020-01-01T00:00:00Z" }), invitation("linked")],
    previewInvitation: async () => invitation("linked"),
    acceptInvitation: async () => true,
  };
  render(<WorkspaceInvitationInbox target={{ workspaceId: "ws-linked", invitationId: "linked" }} onHandled={() => {}} />);
  await waitFor(() => expect(screen.getAllByRole("listitem")).toHaveLength(2));
  const [first, second] = screen.getAllByRole("listitem");
  expect(first.textContent).toContain("Team linked");
  expect(first.textContent).toContain("Alle · Design");
  expect(second.textContent).toContain("Team old");
  const buttons = screen.getAllByRole("button", { name: "Einladung annehmen" }) as HTMLButtonElement[];
  expect(buttons.map((button) => button.disabled)).toEqual([false, true]);
});

it.each([
  ["de", "[workspace-http-status:503] Später erneut versuchen", "Später erneut versuchen", "Einladung annehmen"],
  [
    "en",
    "error sending request: Failed to connect to api.tavelo.app port 443 after 3 ms: Couldn't connect to server",
    "No connection to the Tavelo service. Please check the internet connection.",
    "Accept invitation",
  ],
])("a failed acceptance shows its text (%s) and a retry sends the same request id; success hands the target back", async (locale, raw, shownText, acceptLabel) => {
  localStorage.setItem(LOCALE_KEY, locale);
  const ids: string[] = [];
  let fail = true;
  const onHandled = vi.fn();
  store.current = {
    pendingInvitations: [invitation("a")],
    previewInvitation: async () => invitation("a"),
    acceptInvitation: async (_invitation, id) => {
      ids.push(id);
      if (fail) throw raw;
      return true;
    },
  };
  render(
    <LocaleProvider>
      <WorkspaceInvitationInbox target={{ workspaceId: "ws-a", invitationId: "a" }} onHandled={onHandled} />
    </LocaleProvider>,
  );
  fireEvent.click(await screen.findByRole("button", { name: acceptLabel }));
  expect((await screen.findByRole("alert")).textContent).toBe(shownText);
  expect(onHandled).not.toHaveBeenCalled();
  fail = false;
  fireEvent.click(screen.getByRole("button", { name: acceptLabel }));
  await waitFor(() => expect(onHandled).toHaveBeenCalledTimes(1));
  expect(ids).toHaveLength(2);
  expect(ids[1]).toBe(ids[0]);
  expect(screen.queryByRole("alert")).toBeNull();
});

it("a failed preview shows its text, and without a target or invitations nothing shows", async () => {
  store.current = {
    pendingInvitations: [],
    previewInvitation: async () => {
      throw "Einladung nicht gefunden.";
    },
    acceptInvitation: async () => true,
  };
  const view = render(<WorkspaceInvitationInbox target={{ workspaceId: "ws-x", invitationId: "x" }} onHandled={() => {}} />);
  expect((await screen.findByRole("alert")).textContent).toBe("Einladung nicht gefunden.");
  view.rerender(<WorkspaceInvitationInbox target={null} onHandled={() => {}} />);
  expect(view.container.innerHTML).toBe("");
});

it("is not left busy when its target is cleared while the preview is still loading", async () => {
  const preview = deferred<WorkspaceInvitation>();
  store.current = {
    pendingInvitations: [invitation("a"), invitation("b")],
    previewInvitation: () => preview.promise,
    acceptInvitation: async () => true,
  };
  const view = render(<WorkspaceInvitationInbox target={{ workspaceId: "ws-x", invitationId: "x" }} onHandled={() => {}} />);
  expect(screen.getAllByRole("button", { name: "Wird angenommen …" })).toHaveLength(2);
  view.rerender(<WorkspaceInvitationInbox target={null} onHandled={() => {}} />);
  const buttons = await screen.findAllByRole("button", { name: "Einladung annehmen" });
  expect(buttons.map((button) => (button as HTMLButtonElement).disabled)).toEqual([false, false]);
  preview.resolve(invitation("x"));
  await new Promise((resolve) => setTimeout(resolve, 10));
  expect(screen.queryByText("Team x")).toBeNull();
  expect(screen.getAllByRole("button", { name: "Einladung annehmen" })).toHaveLength(2);
});
