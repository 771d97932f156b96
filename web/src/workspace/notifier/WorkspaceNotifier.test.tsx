import { render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { storeNotifiedIds } from "./notifiedIds";
import { WorkspaceNotifier } from "./WorkspaceNotifier";

const summary = (workspaceId: string, name: string) => ({ workspaceId, name, slug: workspaceId, role: "member", createdAtUtc: "", updatedAtUtc: "" });
const store = { workspaces: [summary("ws-a", "Alpha"), summary("ws-b", "Beta")], activeWorkspace: summary("ws-a", "Alpha") };

vi.mock("../workspaceStore", () => ({ useWorkspaces: () => store }));
vi.mock("../../shared/session/DesktopAuthProvider", () => ({
  useDesktopAuth: () => ({ authenticated: true, native: true, session: { userId: "u1" } }),
}));

afterEach(() => {
  removeFakeBridge();
  localStorage.clear();
});

describe("workspace notifier", () => {
  it("shows a new notification of a workspace it can read and reports the active workspace's count", async () => {
    storeNotifiedIds("ws-a", "m-a", ["old"]);
    const fresh = {
      notificationId: "n1",
      kind: "mention",
      title: "Mention in #general",
      body: "Hi",
      createdAtUtc: "2026-12-16T11:00:00Z",
      readAtUtc: null,
      deepLink: "tavelo://workspace/ws-a/channels/c1?message=m1",
    };
    const fake = installFakeBridge({
      tavelo_workspace_notification_read: ({ workspaceId, read }) => {
        if (workspaceId === "ws-b") throw "Die Workspace-Mitgliedschaft wurde geändert.";
        const kind = (read as { kind: string }).kind;
        if (kind === "context") return { membershipId: "m-a", value: null };
        if (kind === "inbox") return { membershipId: "m-a", value: { items: [fresh, { ...fresh, notificationId: "old" }], nextCursor: null, unreadCount: 7 } };
        if (kind === "preference") return { membershipId: "m-a", value: { desktopEnabled: true, mentionsOnly: false, mutedUntilUtc: null, quietHours: null } };
        return { membershipId: "m-a", value: { mode: "inherit", mutedUntilUtc: null } };
      },
      tavelo_notification_permission: () => "granted",
      tavelo_workspace_notify: () => null,
    });
    const counts: number[] = [];
    render(<WorkspaceNotifier onUnreadCountChange={(count) => counts.push(count)} />);

    await waitFor(() => expect(fake.callsOf("tavelo_workspace_notify")).toHaveLength(1));
    expect(fake.callsOf("tavelo_workspace_notify")[0]).toEqual({
      notification: { notificationId: "n1", title: "Alpha · Erwähnung in #general", body: "Hi", deepLink: fresh.deepLink },
    });
    await waitFor(() => expect(counts.at(-1)).toBe(7));
    // The workspace whose membership check fails reads nothing further.
    const readsOfB = fake.callsOf("tavelo_workspace_notification_read").filter((args) => args.workspaceId === "ws-b");
    expect(readsOfB.map((args) => (args.read as { kind: string }).kind)).toEqual(["context"]);
  });
});
