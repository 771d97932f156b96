import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LOCALE_KEY, LocaleProvider } from "../../shared/locale";
import { deferred, installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { areaStore, member } from "../testing/areaTestStore";
import type { AreaRoute } from "../testing/areaTestStore";
import type { WorkspaceStoreValue } from "../workspaceStore";
import type { AdminInvitation } from "./adminRecords";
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
  localStorage.clear();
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
    fireEvent.click(await screen.findByRole("button", { name: "Team-Admin", description: "Workspace-Administration auf tavelo.app öffnen" }));
    await screen.findByText("Die Workspace-Administration wurde im Browser geöffnet.");
    expect(bridge.callsOf("plugin:opener|open_url")).toEqual([
      { url: "https://tavelo.app/messenger?view=admin&workspaceDeepLink=https%3A%2F%2Ftavelo.app%2Fworkspace%2Fws-1%2Fadmin" },
    ]);
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});

const successLine = () => document.querySelector(".workspace-admin-message--success")?.textContent ?? "";
const errorLine = () => document.querySelector(".workspace-error.workspace-admin-message")?.textContent ?? "";

describe("the governance policy before saving", () => {
  it.each([
    { field: "Nachrichten", value: "", error: "Nachrichten: Gib eine ganze Zahl von 1 bis 3650 Tagen an." },
    { field: "Dateien", value: "0", error: "Dateien: Gib eine ganze Zahl von 1 bis 3650 Tagen an." },
    { field: "Aufzeichnungen", value: "366", error: "Aufzeichnungen: Gib eine ganze Zahl von 1 bis 365 Tagen an." },
    { field: "Aufzeichnungen", value: "1.5", error: "Aufzeichnungen: Gib eine ganze Zahl von 1 bis 365 Tagen an." },
  ])("refuses $field of $value days before any call", async ({ field, value, error }) => {
    const fake = adminStore("owner", { [`PUT ${WS}/governance/policy`]: (body) => body });
    render(<WorkspaceAdministrationScreen />);
    fireEvent.change(await screen.findByRole("spinbutton", { name: new RegExp(field) }), { target: { value } });
    fireEvent.click(screen.getByRole("button", { name: "Richtlinie speichern" }));
    expect(errorLine()).toBe(error);
    expect(fake.writes()).toEqual([]);
  });
});

describe("texts of one action after another", () => {
  it.each([
    ["a policy save is refused before sending", () => {
      fireEvent.change(screen.getByRole("spinbutton", { name: /Nachrichten/ }), { target: { value: "0" } });
      fireEvent.click(screen.getByRole("button", { name: "Richtlinie speichern" }));
    }, "Nachrichten: Gib eine ganze Zahl von 1 bis 3650 Tagen an."],
    ["a guest invitation without a team is refused", () => {
      fireEvent.change(screen.getByLabelText("E-Mail-Adresse"), { target: { value: "gast@example.test" } });
      fireEvent.change(screen.getByLabelText("Rolle"), { target: { value: "guest" } });
      fireEvent.click(screen.getByRole("button", { name: "Einladen" }));
    }, "Wähle für einen Gast mindestens ein Team aus."],
  ])("a success line goes when %s", async (_case, refuse, error) => {
    adminStore("owner", { [`PATCH ${WS}/members/m-paul/role`]: () => ({}) });
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<WorkspaceAdministrationScreen />);
    fireEvent.change(await screen.findByRole("combobox", { name: "Rolle von Paul" }), { target: { value: "guest" } });
    await waitFor(() => expect(successLine()).toBe("Rolle wurde geändert."));
    refuse();
    expect([errorLine(), successLine()]).toEqual([error, ""]);
  });
});

describe("an action whose follow-up reload fails", () => {
  const reloadFails = "[workspace-http-status:503] Neu laden fehlgeschlagen.";
  it.each<{ action: string; routes: Record<string, AreaRoute>; failReload: string; start: () => void; success: string }>([
    {
      action: "saving the policy",
      routes: { [`PUT ${WS}/governance/policy`]: (body: unknown) => ({ ...(body as object), version: 6 }) },
      failReload: "governance",
      start: () => fireEvent.click(screen.getByRole("button", { name: "Richtlinie speichern" })),
      success: "Richtlinie wurde gespeichert.",
    },
    {
      action: "changing a role",
      routes: { [`PATCH ${WS}/members/m-paul/role`]: () => ({}) },
      failReload: "workspace",
      start: () => fireEvent.change(screen.getByRole("combobox", { name: "Rolle von Paul" }), { target: { value: "guest" } }),
      success: "Rolle wurde geändert.",
    },
    {
      action: "removing a member",
      routes: { [`DELETE ${WS}/members/m-paul`]: () => ({}) },
      failReload: "workspace",
      start: () => fireEvent.click(within(screen.getByRole("combobox", { name: "Rolle von Paul" }).closest("li")!).getByRole("button", { name: "Entfernen" })),
      success: "Mitglied wurde entfernt.",
    },
    {
      action: "transferring ownership",
      routes: { [`POST ${WS}/ownership-transfer`]: () => ({}) },
      failReload: "workspace",
      start: () => fireEvent.click(within(screen.getByRole("combobox", { name: "Rolle von Paul" }).closest("li")!).getByRole("button", { name: "Eigentum" })),
      success: "Eigentum wurde übertragen.",
    },
    {
      action: "creating SCIM access",
      routes: { [`POST ${WS}/governance/scim-tokens`]: () => ({ tokenId: "k1", name: "Entra SCIM", expiresAtUtc: null, lastUsedAtUtc: null, revokedAtUtc: null, accessToken: "scim-1" }) },
      failReload: "governance",
      start: () => fireEvent.click(screen.getByRole("button", { name: "Zugang erstellen" })),
      success: "SCIM-Zugang wurde erstellt. Das Token wird nur jetzt angezeigt.",
    },
  ])("reports $action as done and the failed reload on its own line", async ({ routes, failReload, start, success }) => {
    let policyReads = 0;
    const fake = adminStore("owner", {
      ...routes,
      [`GET ${WS}/governance/policy`]: () => {
        policyReads += 1;
        if (failReload === "governance" && policyReads > 1) throw reloadFails;
        return POLICY;
      },
    });
    if (failReload === "workspace") fake.reloadActive.mockRejectedValue(new Error(reloadFails));
    vi.spyOn(window, "confirm").mockReturnValue(true);
    render(<WorkspaceAdministrationScreen />);
    await screen.findByRole("button", { name: "Richtlinie speichern" });
    await screen.findByText("1 aktive Anmeldung");
    start();
    await waitFor(() => expect(successLine()).toBe(success));
    await waitFor(() => expect(errorLine()).toBe("Neu laden fehlgeschlagen."));
    expect(fake.writes()).toHaveLength(1);
    if (success.startsWith("SCIM")) expect((screen.getByLabelText("Einmaliges SCIM-Token") as HTMLInputElement).value).toBe("scim-1");
  });
});

describe("unsaved policy edits", () => {
  it.each<{ action: string; routes: Record<string, AreaRoute>; button: string; done: string }>([
    { action: "revoking a session", routes: { [`POST ${WS}/governance/sessions/s1/revoke`]: () => ({}) }, button: "Widerrufen", done: "Sitzung wurde widerrufen." },
    {
      action: "creating SCIM access",
      routes: { [`POST ${WS}/governance/scim-tokens`]: () => ({ tokenId: "k1", name: "Entra SCIM", expiresAtUtc: null, lastUsedAtUtc: null, revokedAtUtc: null, accessToken: "t" }) },
      button: "Zugang erstellen",
      done: "SCIM-Zugang wurde erstellt. Das Token wird nur jetzt angezeigt.",
    },
  ])("stay through the governance reload after $action, and are what is saved", async ({ routes, button, done }) => {
    const fake = adminStore("owner", { ...routes, [`PUT ${WS}/governance/policy`]: (body) => ({ ...(body as object), version: 6 }) });
    render(<WorkspaceAdministrationScreen />);
    const guests = (await screen.findByRole("switch", { name: /Gäste zulassen/ })) as HTMLInputElement;
    fireEvent.click(guests);
    fireEvent.change(screen.getByRole("spinbutton", { name: /Nachrichten/ }), { target: { value: "90" } });
    fireEvent.click(screen.getAllByRole("button", { name: button })[0]);
    await screen.findByText(done);
    await waitFor(() => expect(fake.requests.filter((r) => r.path === `${WS}/governance/policy`)).toHaveLength(2));
    expect(guests.checked).toBe(false);
    expect((screen.getByRole("spinbutton", { name: /Nachrichten/ }) as HTMLInputElement).value).toBe("90");

    fireEvent.click(screen.getByRole("button", { name: "Richtlinie speichern" }));
    await screen.findByText("Richtlinie wurde gespeichert.");
    expect(fake.writes().at(-1)?.body).toMatchObject({ allowGuests: false, messageRetentionDays: 90, expectedVersion: 5 });
  });
});

describe("switching the workspace", () => {
  it("drops the previous workspace's lists and texts, frees the controls, and ignores its late answer", async () => {
    const resent = deferred<unknown>();
    const pending = { invitationId: "i1", inviteeEmail: "alt@example.test", inviteeUserId: null, role: "member", teamIds: [], expiresAtUtc: "2099-01-01T00:00:00Z", acceptedAtUtc: null, revokedAtUtc: null };
    adminStore("owner", {
      [`GET ${WS}/invitations?limit=100`]: () => ({ items: [pending] }),
      [`POST ${WS}/invitations/i1/resend`]: () => resent.promise,
      [`POST ${WS}/governance/sessions/s1/revoke`]: () => {
        throw "[workspace-http-status:500] Kaputt.";
      },
    });
    const { rerender } = render(<WorkspaceAdministrationScreen />);
    const sessions = (await screen.findByRole("heading", { name: "Gerätesitzungen" })).parentElement!;
    fireEvent.click(await within(sessions).findByRole("button", { name: "Widerrufen" }));
    await waitFor(() => expect(errorLine()).toBe("Kaputt."));
    fireEvent.click(screen.getByRole("button", { name: "Erneut" }));

    const held = deferred<unknown>();
    const other = areaStore({
      workspaceId: "ws-2#x",
      current: member("m-me", "owner", "Ich", { workspaceId: "ws-2#x" }),
      capabilities: ALL,
      prefixRoutes: { "GET /api/workspaces/v1/ws-2%23x/invitations": () => held.promise },
      routes: {
        "GET /api/workspaces/v1/ws-2%23x/governance/policy": () => POLICY,
        "GET /api/workspaces/v1/ws-2%23x/governance/audit?limit=50": () => ({ items: [] }),
        "GET /api/workspaces/v1/ws-2%23x/governance/sessions?includeAllMembers=true&limit=100": () => ({ items: [] }),
        "GET /api/workspaces/v1/ws-2%23x/governance/scim-tokens?limit=100": () => ({ items: [] }),
      },
    });
    store.current = { ...other.value, teams: TEAMS, channels: [] } as unknown as WorkspaceStoreValue;
    rerender(<WorkspaceAdministrationScreen />);
    expect(screen.queryByText("alt@example.test")).toBeNull();
    expect(errorLine()).toBe("");
    expect((await screen.findByRole("button", { name: "Zugang erstellen" }) as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByText("https://workspaces.tavelo.app/scim/v2/workspaces/ws-2%23x")).toBeTruthy();

    await act(async () => resent.resolve({}));
    expect(successLine()).toBe("");
    expect((screen.getByRole("button", { name: "Zugang erstellen" }) as HTMLButtonElement).disabled).toBe(false);
  });
});

describe("invitations, the name, leaving and channel access", () => {
  const invitation = (invitationId: string, over: Partial<AdminInvitation>): AdminInvitation => ({
    invitationId,
    inviteeEmail: `${invitationId}@example.test`,
    inviteeUserId: null,
    role: "member",
    teamIds: ["t-stage"],
    expiresAtUtc: "2099-01-01T00:00:00Z",
    acceptedAtUtc: null,
    revokedAtUtc: null,
    ...over,
  });

  it("names a resend's transport failure in the interface's language, and a resend that succeeds takes it down", async () => {
    localStorage.setItem(LOCALE_KEY, "en");
    let resends = 0;
    adminStore("admin", {
      [`GET ${WS}/invitations?limit=100`]: () => ({ items: [invitation("open", {})] }),
      [`POST ${WS}/invitations/open/resend`]: () => {
        if (++resends === 1) throw "error sending request: Operation timed out after 30001 milliseconds with 0 bytes received";
        return {};
      },
    });
    render(
      <LocaleProvider>
        <WorkspaceAdministrationScreen />
      </LocaleProvider>,
    );
    fireEvent.click(await screen.findByRole("button", { name: "Resend" }));
    await waitFor(() => expect(errorLine()).toBe("The Tavelo service did not answer. Please try again later."));
    fireEvent.click(screen.getByRole("button", { name: "Resend" }));
    await waitFor(() => expect(resends).toBe(2));
    await waitFor(() => expect(errorLine()).toBe(""));
  });

  it("lists each invitation with its teams and state, and resends, copies and revokes a pending one", async () => {
    let listed = [
      invitation("open", {}),
      invitation("taken", { acceptedAtUtc: "2024-01-01T00:00:00Z" }),
      invitation("gone", { revokedAtUtc: "2024-01-01T00:00:00Z" }),
      invitation("late", { expiresAtUtc: "2020-01-01T00:00:00Z" }),
      invitation("guest", { role: "guest", teamIds: [], inviteeEmail: null, inviteeUserId: "user-x" }),
    ];
    const fake = adminStore("admin", {
      [`GET ${WS}/invitations?limit=100`]: () => ({ items: listed }),
      [`POST ${WS}/invitations/open/resend`]: () => ({}),
      [`DELETE ${WS}/invitations/open`]: () => {
        listed = listed.map((item) => (item.invitationId === "open" ? { ...item, revokedAtUtc: "2025-01-01T00:00:00Z" } : item));
        return {};
      },
    });
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    render(<WorkspaceAdministrationScreen />);
    await screen.findByText("open@example.test");
    const row = (id: string) => screen.getByText(id.includes("@") ? id : `${id}@example.test`).closest("li")!;
    const stateOf = (element: Element) => element.querySelector(".workspace-admin-invitation__state")?.textContent;
    expect(["open", "taken", "gone", "late"].map((id) => stateOf(row(id)))).toEqual(["Offen", "Angenommen", "Widerrufen", "Abgelaufen"]);
    expect(within(row("open")).getByText("Allgemein + Bühne")).toBeTruthy();
    expect(within(screen.getByText("user-x").closest("li")!).getByText("Kein Team")).toBeTruthy();
    expect(within(row("taken")).queryByRole("button")).toBeNull();

    fireEvent.click(within(row("open")).getByRole("button", { name: "Erneut" }));
    await waitFor(() => expect(successLine()).toBe("Einladung erneut gesendet."));
    fireEvent.click(within(row("open")).getByRole("button", { name: "Link" }));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith("https://tavelo.app/messenger?workspaceInvitation=ws-1&invitation=open"));
    expect(successLine()).toBe("");
    fireEvent.click(within(row("open")).getByRole("button", { name: "Widerrufen" }));
    await waitFor(() => expect(successLine()).toBe("Einladung widerrufen."));
    await waitFor(() => expect(stateOf(row("open"))).toBe("Widerrufen"));
    expect(fake.writes()).toEqual([
      { method: "POST", path: `${WS}/invitations/open/resend`, body: { clientRequestId: expect.any(String) } },
      { method: "DELETE", path: `${WS}/invitations/open`, body: { clientRequestId: expect.any(String) } },
    ]);
  });

  it("renames the workspace only to a changed name of 2 to 100 characters, and reloads it", async () => {
    const fake = adminStore("owner", { [`PATCH ${WS}`]: () => ({}) });
    render(<WorkspaceAdministrationScreen />);
    const field = await screen.findByLabelText("Workspace-Name");
    const rename = screen.getByRole("button", { name: "Umbenennen" }) as HTMLButtonElement;
    for (const name of ["Team ws-1", " Team ws-1 ", "X", "x".repeat(101)]) {
      fireEvent.change(field, { target: { value: name } });
      expect(rename.disabled).toBe(true);
    }
    fireEvent.change(field, { target: { value: "  Hafenwerk  " } });
    fireEvent.click(rename);
    await waitFor(() => expect(successLine()).toBe("Workspace wurde umbenannt."));
    expect(fake.writes()).toEqual([{ method: "PATCH", path: WS, body: { name: "Hafenwerk", clientRequestId: expect.any(String) } }]);
    expect(fake.reloadActive).toHaveBeenCalledTimes(1);
  });

  it("leaves the workspace after a confirmation, and reloads it", async () => {
    const fake = adminStore("member", { [`POST ${WS}/leave`]: () => ({}) }, []);
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<WorkspaceAdministrationScreen />);
    const leave = await screen.findByRole("button", { name: "Workspace verlassen" });
    fireEvent.click(leave);
    expect(confirm).toHaveBeenCalledWith("Workspace wirklich verlassen?");
    expect(fake.writes()).toEqual([]);
    fireEvent.click(leave);
    await waitFor(() => expect(successLine()).toBe("Workspace wurde verlassen."));
    expect(fake.writes()).toEqual([{ method: "POST", path: `${WS}/leave`, body: { clientRequestId: expect.any(String) } }]);
    expect(fake.reloadActive).toHaveBeenCalledTimes(1);
  });

  it("gives and takes a private channel's access with every box enabled", async () => {
    let inChannel = ["m-paul"];
    const fake = adminStore(
      "admin",
      {
        [`PUT ${WS}/channels/c-secret/members/m-gina`]: () => {
          inChannel = [...inChannel, "m-gina"];
          return {};
        },
      },
      ALL,
      { [`GET ${WS}/channels/c-secret/members`]: () => ({ items: inChannel.map((membershipId) => ({ membershipId })), nextCursor: null }) },
    );
    store.current = {
      ...store.current,
      teams: [],
      channels: [
        { channelId: "c-open", name: "Offen", visibility: "public" },
        { channelId: "c-secret", name: "Vorstand", visibility: "private" },
      ],
    } as unknown as WorkspaceStoreValue;
    render(<WorkspaceAdministrationScreen />);
    expect(await screen.findByText("Wähle einen Kanal, um seinen Zugriff zu verwalten.")).toBeTruthy();
    const select = screen.getByLabelText("Kanal auswählen");
    expect(within(select).queryByRole("option", { name: "Offen" })).toBeNull();
    fireEvent.change(select, { target: { value: "c-secret" } });
    const box = (name: string) => screen.getByRole("checkbox", { name }) as HTMLInputElement;
    await waitFor(() => expect(box("Paul").checked).toBe(true));
    expect(["Ich", "Olga", "Paul", "Gina"].map((name) => box(name).disabled)).toEqual([false, false, false, false]);
    fireEvent.click(box("Gina"));
    await waitFor(() => expect(successLine()).toBe("Kanalzugriff aktualisiert."));
    await waitFor(() => expect(box("Gina").checked).toBe(true));
    expect(fake.writes()).toEqual([{ method: "PUT", path: `${WS}/channels/c-secret/members/m-gina`, body: { clientRequestId: expect.any(String) } }]);
  });

  it.each([
    { what: "a failed invitation list", failing: `GET ${WS}/invitations?limit=100`, act: async () => {} },
    { what: "a failed audit log", failing: `GET ${WS}/governance/audit?limit=50`, act: async () => {} },
    {
      what: "a failed resend",
      failing: `POST ${WS}/invitations/i1/resend`,
      act: async () => fireEvent.click(await screen.findByRole("button", { name: "Erneut" })),
    },
  ])("shows $what in the error line and keeps the rest", async ({ failing, act: step }) => {
    adminStore("owner", {
      [`GET ${WS}/invitations?limit=100`]: () => ({ items: [invitation("i1", {})] }),
      [failing]: () => {
        throw "[workspace-http-status:500] Kaputt.";
      },
    });
    render(<WorkspaceAdministrationScreen />);
    await step();
    await waitFor(() => expect(errorLine()).toBe("Kaputt."));
    expect(successLine()).toBe("");
    expect(screen.getByRole("heading", { name: "4 Personen" })).toBeTruthy();
  });
});
