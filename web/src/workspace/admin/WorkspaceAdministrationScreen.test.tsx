import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../areaTestStore";
import type { AreaRoute } from "../areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import { INVITE_TEAM_KEY } from "./InvitationSection";
import { WorkspaceAdministrationScreen } from "./WorkspaceAdministrationScreen";

const store = vi.hoisted(() => ({ current: null as unknown as WorkspaceStoreValue }));
vi.mock("../workspaceStore", async (original) => ({
  ...(await original<typeof import("../workspaceStore")>()),
  useWorkspaces: () => store.current,
}));

const WS = "/api/workspaces/v1/ws-1";
const ALL = ["members.invite", "members.manage"];
const TEAMS = [
  { teamId: "t-all", name: "Allgemein", isDefault: true, isPrivate: false },
  { teamId: "t-stage", name: "Bühne", isDefault: false, isPrivate: false },
];
const POLICY = {
  allowGuests: true,
  allowExternalFileSharing: false,
  retentionHoldEnabled: false,
  messageRetentionDays: 365,
  fileRetentionDays: 365,
  meetingRecordingRetentionDays: 30,
  ssoMode: "disabled",
  requiredIdentityProvider: null,
  requiredEmailDomain: null,
  version: 5,
};

function adminStore(role: string, routes: Record<string, AreaRoute> = {}, capabilities = ALL, prefixRoutes: Record<string, AreaRoute> = {}) {
  const me = member("m-me", role, "Ich");
  const members = [me, member("m-olga", role === "owner" ? "admin" : "owner", "Olga"), member("m-paul", "member", "Paul"), member("m-gina", "guest", "Gina")];
  const fake = areaStore({
    current: me,
    members,
    capabilities,
    routes: {
      [`GET ${WS}/invitations?limit=100`]: () => ({ items: [] }),
      [`GET ${WS}/governance/policy`]: () => POLICY,
      [`GET ${WS}/governance/audit?limit=50`]: () => ({
        items: [{ auditId: "a1", action: "member.role_changed", actorUserId: "user-m-olga", targetType: "membership", targetId: "m-paul", createdAtUtc: "2024-05-01T08:00:00Z" }],
      }),
      [`GET ${WS}/governance/sessions?includeAllMembers=true&limit=100`]: () => ({
        items: [
          { sessionId: "s1", userId: "user-m-paul", platform: "linux", clientVersion: "0.1.104", identityProvider: "oidc", lastSeenAtUtc: "2024-05-01T08:00:00Z", revokedAtUtc: null },
          { sessionId: "s2", userId: "user-m-gina", platform: "web", clientVersion: "1", identityProvider: "oidc", lastSeenAtUtc: "2024-05-01T08:00:00Z", revokedAtUtc: "2024-05-02T08:00:00Z" },
        ],
      }),
      [`GET ${WS}/governance/scim-tokens?limit=100`]: () => ({ items: [] }),
      ...routes,
    },
    prefixRoutes,
  });
  const reloadActive = vi.fn(async () => {});
  store.current = { ...fake.value, teams: TEAMS, channels: [], reloadActive } as unknown as WorkspaceStoreValue;
  return { ...fake, reloadActive };
}

beforeEach(() => sessionStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("what each role sees", () => {
  it("an admin who is not owner: no admin option to give, no ownership, no SCIM, a read-only policy, but sessions, audit and leaving", async () => {
    const fake = adminStore("admin", { [`POST ${WS}/governance/sessions/s1/revoke`]: () => ({}) });
    render(<WorkspaceAdministrationScreen />);
    await screen.findByText("1 aktive Anmeldung");
    const role = screen.getByRole("combobox", { name: "Rolle von Paul" });
    expect(within(role).queryByRole("option", { name: "Administrator" })).toBeNull();
    expect(screen.queryByRole("combobox", { name: "Rolle von Olga" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Eigentum" })).toBeNull();
    expect(screen.queryByText("SCIM-Provisionierung")).toBeNull();
    expect((screen.getByRole("switch", { name: /Gäste zulassen/ }) as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByRole("button", { name: "Richtlinie speichern" })).toBeNull();
    expect(screen.getByText("Olga → Paul", { exact: false })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Workspace verlassen" })).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Widerrufen" }));
    await screen.findByText("Sitzung wurde widerrufen.");
    expect(fake.writes()).toEqual([{ method: "POST", path: `${WS}/governance/sessions/s1/revoke`, body: { clientRequestId: expect.any(String) } }]);
  });

  it("the owner: gives the admin role, transfers ownership, edits the policy, and cannot leave", async () => {
    adminStore("owner");
    render(<WorkspaceAdministrationScreen />);
    await screen.findByText("SCIM-Provisionierung");
    expect(within(screen.getByRole("combobox", { name: "Rolle von Paul" })).getByRole("option", { name: "Administrator" })).toBeTruthy();
    expect(screen.getAllByRole("button", { name: "Eigentum" })).toHaveLength(2);
    expect(screen.queryByRole("button", { name: "Workspace verlassen" })).toBeNull();
    expect(screen.getByText("https://workspaces.tavelo.app/scim/v2/workspaces/ws-1")).toBeTruthy();
  });
});

describe("member actions", () => {
  it("change a role and remove a member only after a confirmation", async () => {
    const fake = adminStore("owner", {
      [`PATCH ${WS}/members/m-paul/role`]: () => ({}),
      [`DELETE ${WS}/members/m-paul`]: () => ({}),
    });
    const confirm = vi.spyOn(window, "confirm").mockReturnValue(false);
    render(<WorkspaceAdministrationScreen />);
    const role = await screen.findByRole("combobox", { name: "Rolle von Paul" });
    const removePaul = within(role.closest("li")!).getByRole("button", { name: "Entfernen" });
    fireEvent.change(role, { target: { value: "guest" } });
    fireEvent.click(removePaul);
    expect(confirm.mock.calls.map(([question]) => question)).toEqual(["Rolle von Paul zu „Gast“ ändern?", "Paul wirklich aus dem Workspace entfernen?"]);
    expect(fake.writes()).toEqual([]);

    confirm.mockReturnValue(true);
    fireEvent.change(role, { target: { value: "guest" } });
    await screen.findByText("Rolle wurde geändert.");
    fireEvent.click(removePaul);
    await screen.findByText("Mitglied wurde entfernt.");
    expect(fake.writes()).toEqual([
      { method: "PATCH", path: `${WS}/members/m-paul/role`, body: { role: "guest", clientRequestId: expect.any(String) } },
      { method: "DELETE", path: `${WS}/members/m-paul`, body: { clientRequestId: expect.any(String) } },
    ]);
    expect(fake.reloadActive).toHaveBeenCalledTimes(2);
  });
});

describe("inviting by e-mail", () => {
  it("refuses a guest without a team before any call, and starts with the team the directory chose", async () => {
    sessionStorage.setItem(INVITE_TEAM_KEY, "t-stage");
    const fake = adminStore("admin");
    render(<WorkspaceAdministrationScreen />);
    expect(sessionStorage.getItem(INVITE_TEAM_KEY)).toBeNull();
    const stage = (await screen.findByRole("checkbox", { name: "Bühne" })) as HTMLInputElement;
    expect(stage.checked).toBe(true);
    expect((screen.getByRole("checkbox", { name: "Allgemein (Standard)" }) as HTMLInputElement).disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("E-Mail-Adresse"), { target: { value: " Nina@Example.COM " } });
    expect(screen.getByText(/Vor dem Senden:/).textContent).toBe("Vor dem Senden: nina@example.com · Mitglied · Allgemein + Bühne");

    fireEvent.change(screen.getByLabelText("Rolle"), { target: { value: "guest" } });
    fireEvent.click(stage);
    expect(screen.getByText(/Vor dem Senden:/).textContent).toContain("noch kein Team");
    fireEvent.click(screen.getByRole("button", { name: "Einladen" }));
    expect(screen.getByRole("alert").textContent).toBe("Wähle für einen Gast mindestens ein Team aus.");
    expect(fake.writes()).toEqual([]);
  });

  it("asks which account when the address names several, and sends the chosen one", async () => {
    let replies = [
      { kind: "selectionRequired", candidates: [{ userId: "u-1", displayName: "Nina A", accountReference: "A-1" }] },
      {
        kind: "selectionRequired",
        candidates: [
          { userId: "u-1", displayName: "Nina A", accountReference: "A-1" },
          { userId: "u-2", displayName: "Nina B", accountReference: "B-2" },
        ],
      },
      {
        kind: "selectionRequired",
        candidates: [
          { userId: "u-1", displayName: "Nina A", accountReference: "A-1" },
          { userId: "u-2", displayName: "Nina B", accountReference: "B-2" },
        ],
      },
      { kind: "existingMember" },
    ];
    const fake = adminStore("admin", { [`POST ${WS}/invitations/email/resolve`]: () => replies.shift() });
    render(<WorkspaceAdministrationScreen />);
    const email = await screen.findByLabelText("E-Mail-Adresse");
    fireEvent.change(email, { target: { value: "nina@example.com" } });
    fireEvent.click(screen.getByRole("button", { name: "Einladen" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Die Kontenauswahl konnte nicht geladen werden.");

    fireEvent.click(screen.getByRole("button", { name: "Einladen" }));
    const invite = (await screen.findByRole("button", { name: "Konto einladen" })) as HTMLButtonElement;
    expect(screen.queryByRole("status")).toBeNull();
    expect(invite.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Rolle"), { target: { value: "guest" } });
    expect(screen.queryByRole("radio")).toBeNull();
    fireEvent.change(screen.getByLabelText("Rolle"), { target: { value: "member" } });
    fireEvent.click(screen.getByRole("button", { name: "Einladen" }));

    fireEvent.click(await screen.findByRole("radio", { name: /Nina B/ }));
    fireEvent.click(screen.getByRole("button", { name: "Konto einladen" }));
    await screen.findByText("Einladung versendet oder vorhandenes Mitglied zugeordnet.");
    const sent = fake.writes().map((request) => request.body as Record<string, unknown>);
    expect(sent).toHaveLength(4);
    expect(sent[3]).toEqual({
      email: "nina@example.com",
      supportsAccountSelection: true,
      role: "member",
      teamIds: ["t-all"],
      clientRequestId: expect.any(String),
      inviteeUserId: "u-2",
    });
    expect(sent.slice(0, 3).every((body) => !("inviteeUserId" in body))).toBe(true);
    expect((screen.getByLabelText("E-Mail-Adresse") as HTMLInputElement).value).toBe("");
    expect(fake.reloadActive).toHaveBeenCalledTimes(1);
    expect(fake.requests.filter((r) => r.path === `${WS}/invitations?limit=100`)).toHaveLength(2);
    replies = [];
  });
});

describe("team access", () => {
  it("reads a large team to its last page, so a member listed there is unticked with a DELETE", async () => {
    const pages: Record<string, unknown> = {
      "": { items: Array.from({ length: 100 }, (_, i) => ({ membershipId: `m-x${i}` })), nextCursor: "p2" },
      p2: { items: [{ membershipId: "m-gina" }, { membershipId: "m-paul" }], nextCursor: null },
    };
    const fake = adminStore(
      "admin",
      { [`DELETE ${WS}/teams/t-stage/members/m-paul`]: () => ({}) },
      ALL,
      {
        [`GET ${WS}/teams/t-stage/members`]: (_body, path) => pages[new URL(path, "https://x").searchParams.get("cursor") ?? ""],
        [`GET ${WS}/teams/t-all/members`]: () => ({ items: [{ membershipId: "m-me" }, { membershipId: "m-paul" }], nextCursor: null }),
      },
    );
    render(<WorkspaceAdministrationScreen />);
    fireEvent.change(await screen.findByLabelText("Team auswählen"), { target: { value: "t-all" } });
    const defaultTeam = screen.getByRole("heading", { name: "Zugriffe" }).parentElement!;
    await within(defaultTeam).findByText(/gehören automatisch zu diesem Team/);
    const box = (name: string) => within(defaultTeam).getByRole("checkbox", { name }) as HTMLInputElement;
    await waitFor(() => expect(box("Paul").checked).toBe(true));
    expect([box("Paul").disabled, box("Olga").disabled, box("Gina").disabled]).toEqual([true, true, false]);

    fireEvent.change(await screen.findByLabelText("Team auswählen"), { target: { value: "t-stage" } });
    const access = screen.getByRole("heading", { name: "Zugriffe" }).parentElement!;
    const paul = (await within(access).findByRole("checkbox", { name: "Paul" })) as HTMLInputElement;
    expect(paul.checked).toBe(true);
    fireEvent.click(paul);
    await screen.findByText("Teamzuordnung aktualisiert.");
    expect(fake.writes()).toEqual([{ method: "DELETE", path: `${WS}/teams/t-stage/members/m-paul`, body: { clientRequestId: expect.any(String) } }]);
    expect(fake.requests.filter((r) => r.path.startsWith(`${WS}/teams/t-stage/members?`)).map((r) => r.path)).toEqual([
      `${WS}/teams/t-stage/members?limit=100`,
      `${WS}/teams/t-stage/members?limit=100&cursor=p2`,
      `${WS}/teams/t-stage/members?limit=100`,
      `${WS}/teams/t-stage/members?limit=100&cursor=p2`,
    ]);
  });
});

describe("governance", () => {
  it("saves single sign-on with a provider and an emptied domain as null", async () => {
    const fake = adminStore("owner", { [`PUT ${WS}/governance/policy`]: (body) => ({ ...(body as object), version: 6 }) });
    render(<WorkspaceAdministrationScreen />);
    fireEvent.change(await screen.findByLabelText("Single Sign-on"), { target: { value: "required" } });
    const save = screen.getByRole("button", { name: "Richtlinie speichern" }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText("Identity Provider"), { target: { value: "oidc:nord" } });
    fireEvent.change(screen.getByLabelText("E-Mail-Domain"), { target: { value: "x" } });
    fireEvent.change(screen.getByLabelText("E-Mail-Domain"), { target: { value: "" } });
    fireEvent.click(save);
    await screen.findByText("Richtlinie wurde gespeichert.");
    expect(fake.writes()[0].body).toEqual({
      ...POLICY,
      ssoMode: "required",
      requiredIdentityProvider: "oidc:nord",
      requiredEmailDomain: null,
      clientRequestId: expect.any(String),
      expectedVersion: 5,
    });
  });

  it("shows a new SCIM token once, keeps it out of storage and the console, and forgets it on Hide and unmount", async () => {
    const secret = "scim-secret-4711";
    adminStore("owner", {
      [`POST ${WS}/governance/scim-tokens`]: () => ({ tokenId: "k1", name: "Entra SCIM", expiresAtUtc: null, lastUsedAtUtc: null, revokedAtUtc: null, accessToken: secret }),
    });
    const log = vi.spyOn(console, "log");
    const { unmount } = render(<WorkspaceAdministrationScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Zugang erstellen" }));
    expect(((await screen.findByLabelText("Einmaliges SCIM-Token")) as HTMLInputElement).value).toBe(secret);
    const stored = JSON.stringify({ ...localStorage }) + JSON.stringify({ ...sessionStorage });
    expect(stored).not.toContain(secret);
    expect(log).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Ausblenden" }));
    expect(screen.queryByLabelText("Einmaliges SCIM-Token")).toBeNull();
    expect(document.body.innerHTML).not.toContain(secret);

    fireEvent.click(screen.getByRole("button", { name: "Zugang erstellen" }));
    await screen.findByLabelText("Einmaliges SCIM-Token");
    unmount();
    render(<WorkspaceAdministrationScreen />);
    await screen.findByText("SCIM-Provisionierung");
    expect(document.body.innerHTML).not.toContain(secret);
  });

  it("opens the web administration through the URL opener", async () => {
    adminStore("admin");
    const bridge = installFakeBridge({ "plugin:opener|open_url": () => null });
    render(<WorkspaceAdministrationScreen />);
    fireEvent.click(await screen.findByRole("button", { name: "Workspace-Administration auf tavelo.app öffnen" }));
    await screen.findByText("Die Workspace-Administration wurde im Browser geöffnet.");
    expect(bridge.callsOf("plugin:opener|open_url")).toEqual([
      { url: "https://tavelo.app/messenger?view=admin&workspaceDeepLink=https%3A%2F%2Ftavelo.app%2Fworkspace%2Fws-1%2Fadmin" },
    ]);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});
