import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { syncStatusStore } from "../shared/syncStatus";
import { deferred, removeFakeBridge } from "../shared/testing/fakeNativeBridge";
import { WORKSPACE_CONTEXT_KEY } from "./workspaceContextRecord";
import { keptChannel, WorkspaceSession } from "./workspaceSession";
import { channel, installWorkspaceShell, selectionLog, summary, workspaceRoutes } from "./testing/workspaceTestService";

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const savedFor = (userId: string) => JSON.parse(localStorage.getItem(`${WORKSPACE_CONTEXT_KEY}.${userId}`) ?? "null");

const A = summary("ws-a");
const B = summary("ws-b");

async function signedIn(userId = "u1") {
  const session = new WorkspaceSession();
  session.setUser(userId);
  await settle();
  return session;
}

beforeEach(() => localStorage.clear());
afterEach(removeFakeBridge);

describe("restoring the last context", () => {
  it("reopens the saved workspace once the list arrives and keeps the record as it was", async () => {
    localStorage.setItem(
      `${WORKSPACE_CONTEXT_KEY}.u1`,
      JSON.stringify({ version: 1, userId: "u1", context: "workspace", workspaceId: "ws-b" }),
    );
    const fake = installWorkspaceShell(workspaceRoutes([A, B]));
    const session = await signedIn();
    await settle();
    expect(session.snapshot().activeWorkspace?.workspaceId).toBe("ws-b");
    expect(session.snapshot().channels.map((c) => c.channelId)).toEqual(["general"]);
    expect(selectionLog(fake)).toEqual(["clear", "select ws-b"]);
    expect(savedFor("u1").workspaceId).toBe("ws-b");
    // Once per user: a later refresh does not select again.
    session.usePersonal({ persist: false });
    await session.refresh();
    expect(session.snapshot().activeWorkspace).toBeNull();
  });

  it("rewrites a saved workspace that left the list to personal", async () => {
    localStorage.setItem(
      WORKSPACE_CONTEXT_KEY,
      JSON.stringify({ version: 1, userId: "u1", context: "workspace", workspaceId: "ws-gone" }),
    );
    const fake = installWorkspaceShell(workspaceRoutes([A]));
    const session = await signedIn();
    expect(session.snapshot().activeWorkspace).toBeNull();
    expect(fake.callsOf("tavelo_workspace_select")).toEqual([]);
    expect(savedFor("u1")).toEqual({ version: 1, userId: "u1", context: "personal" });
  });
});

describe("selection", () => {
  it("switching to personal before a selection finishes leaves it inactive and clears after the select", async () => {
    const lease = deferred<unknown>();
    const fake = installWorkspaceShell(workspaceRoutes([A]), workspaceRoutes([A]), {
      tavelo_workspace_select: () => lease.promise,
    });
    const session = await signedIn();
    const selection = session.select(A);
    await settle();
    session.usePersonal();
    lease.resolve({});
    expect(await selection).toBe(false);
    await settle();
    expect(session.snapshot().activeWorkspace).toBeNull();
    expect(session.snapshot().error).toBe("");
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "clear", "clear"]);
    expect(fake.callsOf("tavelo_workspace_request")).toEqual([]);
  });

  it("a later selection wins over one still loading, which resolves false", async () => {
    const slowBootstrap = deferred<unknown>();
    const routes = { ...workspaceRoutes([A, B]), "GET /api/workspaces/v1/ws-a/bootstrap": () => slowBootstrap.promise };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    const first = session.select(A);
    await settle();
    const second = session.select(B);
    expect(await second).toBe(true);
    slowBootstrap.resolve({ workspace: A, members: [] });
    expect(await first).toBe(false);
    expect(session.snapshot().activeWorkspace?.workspaceId).toBe("ws-b");
    expect(session.snapshot().loading).toBe(false);
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "select ws-b"]);
    expect(savedFor("u1")).toEqual({ version: 1, userId: "u1", context: "workspace", workspaceId: "ws-b" });
  });

  it("a failed selection clears the lease, shows the failure and rejects with it", async () => {
    const failure = "[workspace-http-status:403] [workspace-suspended] Workspace gesperrt";
    const routes = {
      ...workspaceRoutes([A]),
      "GET /api/workspaces/v1/ws-a/bootstrap": () => {
        throw failure;
      },
    };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await expect(session.select(A)).rejects.toBe(failure);
    await settle();
    expect(session.snapshot()).toMatchObject({ activeWorkspace: null, bootstrap: null, error: failure, loading: false });
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "clear"]);
    expect(savedFor("u1")).toBeNull();
  });

  it("selects and clears reach the native side one after another", async () => {
    const lease = deferred<unknown>();
    let running = 0;
    let overlapped = false;
    const fake = installWorkspaceShell(workspaceRoutes([A, B]), workspaceRoutes([A, B]), {
      tavelo_workspace_select: async () => {
        running += 1;
        overlapped ||= running > 1;
        await lease.promise;
        running -= 1;
        return {};
      },
    });
    const session = await signedIn();
    const first = session.select(A);
    await settle();
    session.usePersonal();
    const second = session.select(B);
    await settle();
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a"]);
    lease.resolve({});
    expect([await first, await second]).toEqual([false, true]);
    expect(overlapped).toBe(false);
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "clear", "select ws-b"]);
  });
});

describe("re-selecting the active workspace", () => {
  it("keeps the open channel while the list still holds it, else closes it and empties its messages", async () => {
    const routes = workspaceRoutes([A]);
    routes["GET /api/workspaces/v1/ws-a/channels/general/messages?limit=100"] = () => ({
      items: [{ messageId: "m1", workspaceId: "ws-a", channelId: "general", parentMessageId: null, text: "hallo", createdAtUtc: "2024-05-01T08:00:00Z", version: 1 }],
    });
    installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    await session.channelSide.openChannel(channel("ws-a", "general"));
    expect(session.snapshot().messages.map((m) => m.messageId)).toEqual(["m1"]);

    expect(await session.select(A)).toBe(true);
    expect(session.snapshot().activeChannel?.channelId).toBe("general");
    expect(session.snapshot().messages.map((m) => m.messageId)).toEqual(["m1"]);

    routes["GET /api/workspaces/v1/ws-a/channels?limit=100"] = () => ({ items: [channel("ws-a", "other")] });
    expect(await session.select(A)).toBe(true);
    expect(session.snapshot()).toMatchObject({ activeChannel: null, messages: [] });
  });
});

describe("the open channel after a selection", () => {
  const general = channel("ws-a", "general");
  it.each([
    ["the same workspace still listing it", "ws-a", general, "ws-a", [general], general],
    ["a channel that left the list", "ws-a", general, "ws-a", [channel("ws-a", "other")], null],
    ["another workspace", "ws-b", general, "ws-a", [general], null],
  ])("%s", (_case, previous, open, next, channels, kept) => {
    expect(keptChannel(previous, open, next, channels)).toBe(kept);
  });
});

describe("the workspace list", () => {
  it("a failed refresh keeps the lists and shows its text", async () => {
    let fail = false;
    const routes = workspaceRoutes([A]);
    const list = routes["GET /api/workspaces/v1?limit=100"];
    routes["GET /api/workspaces/v1?limit=100"] = (body) => {
      if (fail) throw "Die Tavelo-Sitzung ist abgelaufen.";
      return list(body);
    };
    installWorkspaceShell(routes);
    const session = await signedIn();
    fail = true;
    await session.refresh();
    expect(session.snapshot()).toMatchObject({ workspaces: [A], error: "Die Tavelo-Sitzung ist abgelaufen.", loading: false });
  });

  it("a list that cannot be read is a failure of its own in the sync status, whether one was shown before or not", async () => {
    const unreadable = "Workspace API lieferte keine gültigen Daten.";
    let answer: () => unknown = () => {
      throw unreadable;
    };
    const routes = workspaceRoutes([A]);
    routes["GET /api/workspaces/v1?limit=100"] = () => answer();
    installWorkspaceShell(routes);
    const session = await signedIn();
    expect(session.snapshot()).toMatchObject({ workspaces: [], listError: unreadable, error: unreadable });
    expect(syncStatusStore.domain("workspaces").lastError).toBe(unreadable);

    // A name of megabytes is shown on one line, cut.
    answer = () => ({ items: [{ ...A, name: "Nordlicht ".repeat(500_000) }], nextCursor: null, canCreate: true });
    await session.refresh();
    expect(session.snapshot().listError).toBe("");
    expect(session.snapshot().workspaces[0].name).toHaveLength(201);
    expect(syncStatusStore.domain("workspaces").lastError).toBeUndefined();

    answer = () => {
      throw unreadable;
    };
    await session.refresh();
    expect(session.snapshot().workspaces.map((w) => w.workspaceId)).toEqual(["ws-a"]);
    expect(session.snapshot().listError).toBe(unreadable);
    // Selecting a workspace clears the store's error, not the list's.
    await session.select(A);
    expect(session.snapshot()).toMatchObject({ error: "", listError: unreadable });
  });

  it("an unchanged list answer keeps the listed workspaces themselves; a changed one replaces only what changed", async () => {
    let listed = [A, B];
    const routes = workspaceRoutes([A, B]);
    // Every answer is a fresh copy, as from the service.
    routes["GET /api/workspaces/v1?limit=100"] = () => JSON.parse(JSON.stringify({ items: listed, nextCursor: null, canCreate: true }));
    installWorkspaceShell(routes);
    const session = await signedIn();
    const before = session.snapshot().workspaces;
    await session.refresh();
    expect(session.snapshot().workspaces).toBe(before);
    listed = [A, { ...B, name: "Renamed" }];
    await session.refresh();
    const after = session.snapshot().workspaces;
    expect(after.map((w) => w.name)).toEqual([A.name, "Renamed"]);
    expect(after[0]).toBe(before[0]);
  });

  it("a poll while the list is being read reads it once; a later poll reads it again", async () => {
    const answer = deferred<unknown>();
    const fake = installWorkspaceShell({ "GET /api/workspaces/v1?limit=100": () => answer.promise });
    const session = new WorkspaceSession();
    session.setUser("u1");
    await session.poll();
    const listReads = () => fake.callsOf("tavelo_workspace_identity_request").length;
    expect(listReads()).toBe(1);
    answer.resolve({ items: [A], nextCursor: null, canCreate: true });
    await settle();
    await session.poll();
    expect(listReads()).toBe(2);
    expect(session.snapshot().workspaces).toEqual([A]);
  });

  it("drops a list answer that arrives after the user changed", async () => {
    const answer = deferred<unknown>();
    installWorkspaceShell({ "GET /api/workspaces/v1?limit=100": () => answer.promise });
    const session = new WorkspaceSession();
    session.setUser("u1");
    session.setUser(null);
    answer.resolve({ items: [A], nextCursor: null, canCreate: true });
    await settle();
    expect(session.snapshot()).toMatchObject({ workspaces: [], canCreateWorkspace: false });
  });

  it("an active workspace that leaves the list stops being active and its lease is cleared", async () => {
    const routes = workspaceRoutes([A, B]);
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    routes["GET /api/workspaces/v1?limit=100"] = () => ({ items: [B], nextCursor: null });
    await session.refresh();
    await settle();
    expect(session.snapshot()).toMatchObject({ activeWorkspace: null, bootstrap: null, channels: [], workspaces: [B] });
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "clear"]);
    // Not remembered as a choice: the saved context still names the workspace it left.
    expect(savedFor("u1").workspaceId).toBe("ws-a");
  });
});

describe("list answers against the user's last step", () => {
  const invitation = {
    invitationId: "inv-1",
    workspaceId: "ws-n",
    workspaceName: "Team ws-n",
    teams: [],
    acceptedAtUtc: null,
    revokedAtUtc: null,
    expiresAtUtc: null,
  };
  const N = summary("ws-n");

  // The list route answers from `listed` as it stands when asked; the next read can be held back.
  function heldList(routes: ReturnType<typeof workspaceRoutes>, listed: { items: unknown[] }) {
    let held: ReturnType<typeof deferred<unknown>> | null = null;
    routes["GET /api/workspaces/v1?limit=100"] = () => {
      const page = { items: [...listed.items], nextCursor: null, canCreate: true };
      if (!held) return page;
      const gate = held;
      held = null;
      return gate.promise.then(() => page);
    };
    return () => {
      const gate = deferred<unknown>();
      held = gate;
      return gate;
    };
  }

  it.each([
    ["creates", (session: WorkspaceSession) => session.create("Neu")],
    ["accepts an invitation to", (session: WorkspaceSession) => session.acceptInvitation(invitation, "req-1")],
  ])("a refresh running while the user %s a workspace does not evict it when its older answer arrives", async (_step, step) => {
    const routes = {
      ...workspaceRoutes([A, N]),
      "POST /api/workspaces/v1": () => N,
      "POST /api/workspaces/v1/ws-n/invitations/inv-1/accept": () => ({ workspaceId: "ws-n", role: "member" }),
    };
    const listed = { items: [A] as unknown[] };
    const hold = heldList(routes, listed);
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    const gate = hold();
    const refresh = session.refresh();
    await settle();
    // The service lists the new workspace from now on; the held answer was read before it.
    listed.items = [A, N];
    expect(await step(session)).toBeTruthy();
    gate.resolve(null);
    await refresh;
    await settle();
    expect(session.snapshot().activeWorkspace?.workspaceId).toBe("ws-n");
    expect(session.snapshot().workspaces.map((w) => w.workspaceId)).toEqual(["ws-a", "ws-n"]);
    expect(selectionLog(fake).slice(-1)).toEqual(["select ws-n"]);
  });

  it("an old workspace that left the list does not cancel the selection of another that is listed", async () => {
    const slowBootstrap = deferred<unknown>();
    const routes = workspaceRoutes([A, B]);
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    routes["GET /api/workspaces/v1/ws-b/bootstrap"] = () => slowBootstrap.promise;
    const selection = session.select(B);
    await settle();
    routes["GET /api/workspaces/v1?limit=100"] = () => ({ items: [B], nextCursor: null });
    await session.refresh();
    slowBootstrap.resolve({ workspace: B, members: [] });
    expect(await selection).toBe(true);
    expect(session.snapshot().activeWorkspace?.workspaceId).toBe("ws-b");
    expect(selectionLog(fake)).toEqual(["clear", "select ws-a", "select ws-b"]);
  });

  it("a personal link applied before the list arrives wins over the saved workspace", async () => {
    localStorage.setItem(
      `${WORKSPACE_CONTEXT_KEY}.u1`,
      JSON.stringify({ version: 1, userId: "u1", context: "workspace", workspaceId: "ws-b" }),
    );
    const list = deferred<unknown>();
    const routes = workspaceRoutes([A, B]);
    routes["GET /api/workspaces/v1?limit=100"] = () => list.promise;
    const fake = installWorkspaceShell(routes);
    const session = new WorkspaceSession();
    session.setUser("u1");
    // What the root does for tavelo://chats/c-1 at a cold start.
    session.usePersonal({ persist: false });
    list.resolve({ items: [A, B], nextCursor: null });
    await settle();
    await settle();
    expect(session.snapshot()).toMatchObject({ activeWorkspace: null, workspaces: [A, B] });
    expect(fake.callsOf("tavelo_workspace_select")).toEqual([]);
    expect(savedFor("u1").workspaceId).toBe("ws-b");
  });

  it("reloading the active workspace finds it on a later page of the list and keeps it active", async () => {
    const many = Array.from({ length: 100 }, (_, i) => summary(`ws-${String(i).padStart(3, "0")}`));
    const routes = workspaceRoutes([A]);
    routes["GET /api/workspaces/v1?limit=100"] = () => ({ items: many, nextCursor: "p2", canCreate: true });
    routes["GET /api/workspaces/v1?limit=100&cursor=p2"] = () => ({ items: [A], nextCursor: null, canCreate: true });
    installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    await session.reloadActive();
    expect(session.snapshot().activeWorkspace?.workspaceId).toBe("ws-a");
    expect(session.snapshot().workspaces).toHaveLength(101);
    expect(savedFor("u1").workspaceId).toBe("ws-a");
  });
});

describe("scoped requests", () => {
  it.each([
    ["/api/workspaces/v1/ws-other/files", "Workspace-Pfad stimmt nicht mit dem aktiven Kontext überein."],
    ["/api/workspaces/v1/ws-ax/files", "Workspace-Pfad stimmt nicht mit dem aktiven Kontext überein."],
    ["/api/workspaces/v1", "Workspace-Pfad stimmt nicht mit dem aktiven Kontext überein."],
  ])("%s is refused before any native call", async (path, text) => {
    const fake = installWorkspaceShell(workspaceRoutes([A]));
    const session = await signedIn();
    await session.select(A);
    const before = fake.callsOf("tavelo_workspace_request").length;
    await expect(session.workspaceRequest("GET", path)).rejects.toThrow(text);
    expect(fake.callsOf("tavelo_workspace_request").length).toBe(before);
  });

  it("reaches the active workspace itself and below it with its lease", async () => {
    const routes = { ...workspaceRoutes([A]), "GET /api/workspaces/v1/ws-a": () => ({ ok: 1 }), "PUT /api/workspaces/v1/ws-a/x": (body: unknown) => body };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await expect(session.workspaceRequest("GET", "/api/workspaces/v1/ws-a")).rejects.toThrow("Kein Workspace ist aktiv.");
    await session.select(A);
    expect(await session.workspaceRequest("GET", "/api/workspaces/v1/ws-a")).toEqual({ ok: 1 });
    expect(await session.workspaceRequest("PUT", "/api/workspaces/v1/ws-a/x", { v: 2 })).toEqual({ v: 2 });
    expect(fake.callsOf("tavelo_workspace_request").at(-1)).toEqual({
      workspaceId: "ws-a",
      request: { method: "PUT", path: "/api/workspaces/v1/ws-a/x", body: { v: 2 } },
    });
  });
});

describe("search", () => {
  it("a single character empties the results without a call; a newer search wins over an older answer", async () => {
    const older = deferred<unknown>();
    const routes = {
      ...workspaceRoutes([A]),
      "GET /api/workspaces/v1/search/unified?q=al&limit=100&workspaceId=ws-a": () => older.promise,
      "GET /api/workspaces/v1/search/unified?q=alpha%20b&limit=100&workspaceId=ws-a": () => ({ items: [{ kind: "member", title: "B" }] }),
    };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    const first = session.search(" al ");
    await session.search("alpha b");
    older.resolve({ items: [{ kind: "message", title: "old" }] });
    await first;
    expect(session.snapshot().searchResults).toEqual([{ kind: "member", title: "B" }]);
    const calls = fake.calls.length;
    await session.search(" x ");
    expect(session.snapshot().searchResults).toEqual([]);
    expect(fake.calls.length).toBe(calls);
  });
});

describe("invitations and creation", () => {
  it("an accepted invitation leaves the inbox, joins the list and opens", async () => {
    const invitation = {
      invitationId: "inv-1",
      workspaceId: "ws-a",
      workspaceName: "Nordlicht",
      teams: [],
      acceptedAtUtc: null,
      revokedAtUtc: null,
      expiresAtUtc: null,
    };
    const routes = workspaceRoutes([A]);
    routes["GET /api/workspaces/v1?limit=100"] = () => ({ items: [], nextCursor: null, pendingInvitations: [invitation] });
    routes["POST /api/workspaces/v1/ws-a/invitations/inv-1/accept"] = () => ({ workspaceId: "ws-a", role: "guest" });
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    expect(session.snapshot().pendingInvitations).toEqual([invitation]);
    expect(await session.acceptInvitation(invitation, "req-1")).toBe(true);
    expect(fake.callsOf("tavelo_workspace_identity_request").at(-1)).toMatchObject({ request: { body: { clientRequestId: "req-1" } } });
    expect(session.snapshot()).toMatchObject({
      pendingInvitations: [],
      workspaces: [{ workspaceId: "ws-a", name: "Nordlicht", role: "guest", slug: "" }],
      activeWorkspace: { workspaceId: "ws-a" },
    });
  });

  it("a created channel replaces one with its id and an empty team becomes null", async () => {
    const created = { ...channel("ws-a", "general"), name: "renamed" };
    const routes = { ...workspaceRoutes([A]), "POST /api/workspaces/v1/ws-a/channels": () => created };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    await session.select(A);
    await session.createChannel("renamed", "public", "", undefined, "req-7");
    expect(fake.callsOf("tavelo_workspace_request").at(-1)?.request).toEqual({
      method: "POST",
      path: "/api/workspaces/v1/ws-a/channels",
      body: { name: "renamed", description: "", visibility: "public", teamId: null, clientRequestId: "req-7" },
    });
    expect(session.snapshot().channels).toEqual([created]);
  });

  it("a created team replaces one with its id, carries the request id, and needs an active workspace", async () => {
    const team = { teamId: "t-1", name: "Design", isDefault: false, isPrivate: true };
    const routes = {
      ...workspaceRoutes([A]),
      "POST /api/workspaces/v1/ws-a/teams": () => team,
      "GET /api/workspaces/v1/ws-a/teams?limit=100": () => ({ items: [{ ...team, name: "Alt" }] }),
    };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    expect(await session.createTeam("Design", true)).toBeNull();
    expect(fake.callsOf("tavelo_workspace_request")).toEqual([]);
    await session.select(A);
    expect(await session.createTeam("  Design ", true, "req-9")).toEqual(team);
    expect(fake.callsOf("tavelo_workspace_request").at(-1)?.request).toEqual({
      method: "POST",
      path: "/api/workspaces/v1/ws-a/teams",
      body: { name: "Design", description: "", isPrivate: true, clientRequestId: "req-9" },
    });
    expect(session.snapshot().teams).toEqual([team]);
  });

  it("a failed creation shows its text as the store's error and rejects with it", async () => {
    const failure = "[workspace-http-status:422] [name-taken] Name vergeben";
    const creation = deferred<unknown>();
    const routes = { ...workspaceRoutes([A]), "POST /api/workspaces/v1": () => creation.promise };
    const fake = installWorkspaceShell(routes);
    const session = await signedIn();
    const created = session.create("  Neues Team ");
    expect(session.snapshot().loading).toBe(true);
    creation.reject(failure);
    await expect(created).rejects.toBe(failure);
    expect(session.snapshot()).toMatchObject({ error: failure, loading: false, activeWorkspace: null });
    expect(fake.callsOf("tavelo_workspace_select")).toEqual([]);
  });
});
