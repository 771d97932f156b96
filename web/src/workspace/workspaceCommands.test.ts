import { afterEach, describe, expect, it } from "vitest";

import { removeFakeBridge } from "../shared/testing/fakeNativeBridge";
import { MAX_LIST_PAGES, readWorkspaceList } from "./workspaceCommands";
import { installWorkspaceShell, summary } from "./testing/workspaceTestService";

afterEach(removeFakeBridge);

// A list service of `total` workspaces in pages of 100; `cursorAfter` names the next page.
function pagedRoutes(total: number, cursorAfter: (page: number) => string | null) {
  const routes: Record<string, () => unknown> = {};
  const pages = Math.ceil(total / 100);
  for (let page = 0; page < pages; page += 1) {
    const query = page === 0 ? "" : `&cursor=${encodeURIComponent(cursorAfter(page - 1) ?? "")}`;
    routes[`GET /api/workspaces/v1?limit=100${query}`] = () => ({
      items: Array.from({ length: Math.min(100, total - page * 100) }, (_, i) => summary(`ws-${page * 100 + i}`)),
      nextCursor: page + 1 < pages ? cursorAfter(page) : null,
      pendingInvitations: [{ invitationId: `inv-${page}` }],
      capabilityEnabled: page !== 1,
      canCreate: true,
    });
  }
  return routes;
}

describe("reading the workspace list", () => {
  it("stops after the page that reaches 2,500 workspaces", async () => {
    const fake = installWorkspaceShell(pagedRoutes(2600, (page) => `c/${page + 1}`));
    const list = await readWorkspaceList();
    expect(list.workspaces).toHaveLength(2500);
    expect(fake.callsOf("tavelo_workspace_identity_request")).toHaveLength(25);
    expect(fake.callsOf("tavelo_workspace_identity_request")[1]).toEqual({
      request: { method: "GET", path: "/api/workspaces/v1?limit=100&cursor=c%2F1" },
    });
    // Invitations of a page with the capability switched off do not count.
    expect(list.pendingInvitations.map((i) => i.invitationId)).not.toContain("inv-1");
    expect(list.pendingInvitations).toHaveLength(24);
    expect(list.canCreateWorkspace).toBe(true);
  });

  it("stops when the cursor does not advance", async () => {
    const fake = installWorkspaceShell({
      "GET /api/workspaces/v1?limit=100": () => ({ items: [summary("ws-1")], nextCursor: "same" }),
      "GET /api/workspaces/v1?limit=100&cursor=same": () => ({ items: [summary("ws-2")], nextCursor: "same" }),
    });
    const list = await readWorkspaceList();
    expect(list.workspaces.map((w) => w.workspaceId)).toEqual(["ws-1", "ws-2"]);
    expect(fake.callsOf("tavelo_workspace_identity_request")).toHaveLength(2);
  });

  it("reads no more than its page cap from a service of endless short pages", async () => {
    let served = 0;
    installWorkspaceShell({}, {}, {
      tavelo_workspace_identity_request: () => {
        served += 1;
        return { items: [summary(`ws-${served}`)], nextCursor: `c${served}` };
      },
    });
    expect((await readWorkspaceList()).workspaces).toHaveLength(MAX_LIST_PAGES);
  });
});
