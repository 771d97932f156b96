import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect, useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { NavigationRequest } from "../../shared/navigation/navigation";
import type { SectionId } from "../../shared/navigation/sections";
import { DesktopAuthProvider } from "../../shared/session/DesktopAuthProvider";
import { deferred, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { FakeNativeBridge } from "../../shared/testing/fakeNativeBridge";
import { dispatchWorkspaceReconnect } from "../realtime/workspaceEvents";
import { useWorkspaces, WorkspaceProvider } from "../workspaceStore";
import { channel, installWorkspaceShell, summary, workspaceRoutes } from "../testing/workspaceTestService";
import { AREA_SCREENS } from "./areaScreens";
import { WORKSPACE_AREAS } from "./workspaceAreas";
import type { WorkspaceAreaId } from "./workspaceAreas";
import { LINKED_CONVERSATION_UNAVAILABLE, WorkspaceRoot } from "./WorkspaceRoot";

const A = summary("ws-a");
const B = summary("ws-b");
const base = "/api/workspaces/v1/ws-a";

const harness = {
  navigate: (_request: NavigationRequest) => {},
  setArea: (_area: SectionId) => {},
  select: (_workspaceId: string) => {},
  handled: [] as string[],
  area: "activity" as SectionId,
  openChannelId: null as string | null,
};

function Harness({ initialArea }: { initialArea: SectionId }) {
  const store = useWorkspaces();
  const [area, setArea] = useState<SectionId>(initialArea);
  const [request, setRequest] = useState<NavigationRequest | null>(null);
  harness.navigate = setRequest;
  harness.setArea = setArea;
  harness.area = area;
  harness.openChannelId = store.activeChannel?.channelId ?? null;
  const first = store.workspaces[0];
  const { select } = store;
  harness.select = (workspaceId) => {
    const workspace = store.workspaces.find((w) => w.workspaceId === workspaceId);
    if (workspace) void select(workspace).catch(() => {});
  };
  useEffect(() => {
    if (first) void select(first).catch(() => {});
  }, [first, select]);
  return (
    <WorkspaceRoot
      area={area}
      onAreaChange={setArea}
      navigationRequest={request}
      onNavigationHandled={(id) => {
        harness.handled.push(id);
        setRequest((current) => (current?.id === id ? null : current));
      }}
      onNavigate={setRequest}
    />
  );
}

let fake: FakeNativeBridge;
// What a shown workspace reads whatever the test is about.
const shellRoutes = (workspaceId: string) => {
  const path = `/api/workspaces/v1/${workspaceId}`;
  return {
    [`GET ${path}/activity/presence`]: () => ({ items: [] }),
    [`PUT ${path}/activity/presence`]: () => null,
    [`GET ${path}/channels/general/messages?limit=100`]: () => ({ items: [] }),
    [`GET ${path}/channels/c-x/messages?limit=100`]: () => ({ items: [] }),
    [`GET ${path}/channels/general`]: () => channel(workspaceId, "general"),
    [`GET ${path}/channels/c-x/typing`]: () => ({ items: [] }),
  };
};

function mount(initialArea: SectionId, lease: Record<string, (body: unknown) => unknown> = {}, workspaces = [A]) {
  fake = installWorkspaceShell(
    workspaceRoutes(workspaces),
    {
      ...workspaceRoutes(workspaces),
      ...Object.assign({}, ...workspaces.map((w) => shellRoutes(w.workspaceId))),
      ...lease,
    },
    {
      auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }),
      tavelo_automation_status: () => ({ enabled: false }),
    },
  );
  return render(
    <DesktopAuthProvider>
      <WorkspaceProvider>
        <Harness initialArea={initialArea} />
      </WorkspaceProvider>
    </DesktopAuthProvider>,
  );
}

const leaseCalls = (method: string, path: string) =>
  fake
    .callsOf("tavelo_workspace_request")
    .filter((args) => {
      const request = args.request as { method: string; path: string };
      return request.method === method && request.path === path;
    })
    .map((args) => (args.request as { body?: unknown }).body);

beforeEach(() => {
  localStorage.clear();
  harness.handled = [];
});
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.restoreAllMocks();
});

describe("frame", () => {
  it("keeps the channels' unread counts while another area is shown, without reading them again on the way back", async () => {
    const membership = { membershipId: "m-1", workspaceId: "ws-a", userId: "u1", role: "member", status: "active" };
    const READ = `${base}/channels/general/read-state`;
    mount("channels", {
      [`GET ${base}/bootstrap`]: () => ({ workspace: A, currentMembership: membership, members: [membership], capabilities: [] }),
      [`GET ${READ}`]: () => ({ workspaceId: "ws-a", channelId: "general", membershipId: "m-1", unreadCount: 4, lastReadMessageId: null, lastReadAtUtc: null }),
    });
    expect(await screen.findByLabelText("4 ungelesen")).toBeTruthy();
    const reads = leaseCalls("GET", READ).length;
    act(() => harness.setArea("activity"));
    await screen.findByRole("heading", { level: 1, name: "Aktivität" });
    act(() => harness.setArea("channels"));
    expect(await screen.findByLabelText("4 ungelesen")).toBeTruthy();
    expect(screen.queryByLabelText("Lesestand nicht verfügbar")).toBeNull();
    expect(leaseCalls("GET", READ)).toHaveLength(reads);
  });

  it("shows the area, the workspace and the role, the automation panel in activity and an empty state elsewhere", async () => {
    mount("activity");
    expect(await screen.findByRole("heading", { level: 1, name: "Aktivität" })).toBeTruthy();
    const root = screen.getByRole("main");
    expect(root.getAttribute("data-workspace-id")).toBe("ws-a");
    expect(screen.getByText("Team ws-a")).toBeTruthy();
    expect(screen.getByText("Mitglied").className).toBe("workspace-role");
    expect(await screen.findByText("CLI und Codex verbinden")).toBeTruthy();

    // An area whose screen is not plugged in yet.
    const empty = (Object.keys(WORKSPACE_AREAS) as WorkspaceAreaId[]).find((id) => !AREA_SCREENS[id]);
    if (!empty) return;
    act(() => harness.setArea(empty));
    expect(screen.getByRole("heading", { level: 1, name: WORKSPACE_AREAS[empty].title[0] })).toBeTruthy();
    expect(root.getAttribute("data-area")).toBe(empty);
    expect(screen.getByText("Dieser Bereich ist in dieser Version noch nicht verfügbar.")).toBeTruthy();
    expect(screen.queryByText("CLI und Codex verbinden")).toBeNull();
  });

  it("contains a failing area and shows it again after a retry or for another area", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    let failing = true;
    const Tasks = () => {
      if (failing) throw new Error("broken tasks");
      return <p>tasks shown</p>;
    };
    const registered = AREA_SCREENS.tasks;
    AREA_SCREENS.tasks = Tasks as unknown as (typeof AREA_SCREENS)["activity"];
    try {
      mount("tasks");
      expect(await screen.findByText("Dieser Bereich konnte nicht angezeigt werden.")).toBeTruthy();
      expect(screen.getByRole("heading", { level: 1, name: "Aufgaben" })).toBeTruthy();
      expect(console.error).toHaveBeenCalledWith("Tavelo feature failed", expect.any(Error), expect.any(String));

      act(() => harness.setArea("calendar"));
      expect(screen.queryByText("Dieser Bereich konnte nicht angezeigt werden.")).toBeNull();
      act(() => harness.setArea("tasks"));
      expect(screen.getByText("Dieser Bereich konnte nicht angezeigt werden.")).toBeTruthy();

      failing = false;
      fireEvent.click(screen.getByRole("button", { name: "Erneut versuchen" }));
      expect(screen.getByText("tasks shown")).toBeTruthy();
    } finally {
      AREA_SCREENS.tasks = registered;
    }
  });
});

describe("navigation requests", () => {
  const request = (over: Partial<NavigationRequest>): NavigationRequest => ({
    id: crypto.randomUUID(),
    section: "workspaces",
    workspaceId: "ws-a",
    ...over,
  });
  const found = (over: Record<string, unknown>) => () => ({ ...channel("ws-a", "c-x"), ...over });

  it.each([
    ["a listed channel opens in channels", "general", {}, "channels", "", "general"],
    ["an unlisted channel is read and opened", "c-x", { kind: "channel" }, "channels", "", "c-x"],
    ["a direct conversation goes to chats", "c-x", { kind: "direct" }, "chats", "", null],
    ["a group conversation goes to chats", "c-x", { kind: "group" }, "chats", "", null],
    ["a channel of another workspace is refused", "c-x", { workspaceId: "ws-b" }, "channels", LINKED_CONVERSATION_UNAVAILABLE, null],
    ["another channel id is refused", "c-x", { channelId: "c-y" }, "channels", LINKED_CONVERSATION_UNAVAILABLE, null],
    ["an unknown kind is refused", "c-x", { kind: "board" }, "channels", LINKED_CONVERSATION_UNAVAILABLE, null],
  ] as const)("%s", async (_name, entityId, answer, area, linkError, opened) => {
    mount("channels", { [`GET ${base}/channels/c-x`]: found(answer) });
    await screen.findByRole("heading", { level: 1, name: "Channels" });
    const sent = request({ workspaceArea: "channel", workspaceEntityId: entityId });
    act(() => harness.navigate(sent));
    await waitFor(() => expect(harness.handled).toEqual([sent.id]));
    expect(harness.area).toBe(area);
    if (linkError) expect(screen.getByRole("alert").textContent).toBe(linkError);
    else expect(screen.queryByRole("alert")).toBeNull();
    await waitFor(() => expect(harness.openChannelId).toBe(opened));
  });

  it("a channel link taken while another area is shown still opens its channel", async () => {
    mount("activity", { [`GET ${base}/channels/c-x`]: found({ kind: "channel" }) });
    await screen.findByRole("heading", { level: 1, name: "Aktivität" });
    const sent = request({ workspaceArea: "channel", workspaceEntityId: "c-x" });
    act(() => harness.navigate(sent));
    await waitFor(() => expect(harness.handled).toEqual([sent.id]));
    expect(harness.area).toBe("channels");
    await waitFor(() => expect(harness.openChannelId).toBe("c-x"));
  });

  it("a channel lookup that finishes after the shell moved on decides nothing", async () => {
    const lookup = deferred<unknown>();
    mount("channels", { [`GET ${base}/channels/c-x`]: () => lookup.promise });
    await screen.findByRole("heading", { level: 1, name: "Channels" });
    const sent = request({ workspaceArea: "channel", workspaceEntityId: "c-x" });
    act(() => harness.navigate(sent));
    await waitFor(() => expect(leaseCalls("GET", `${base}/channels/c-x`)).toHaveLength(1));
    act(() => harness.setArea("tasks"));
    await act(async () => lookup.resolve({ ...channel("ws-a", "c-x"), kind: "direct" }));
    expect(harness.area).toBe("tasks");
    expect(harness.handled).toEqual([]);
  });

  it.each([
    ["answers", (lookup: ReturnType<typeof deferred<unknown>>) => lookup.resolve({ ...channel("ws-a", "c-x"), kind: "direct" })],
    ["fails", (lookup: ReturnType<typeof deferred<unknown>>) => lookup.reject("[workspace-http-status:404] Kanal nicht gefunden.")],
  ] as const)("a channel lookup of one workspace that %s after the switch to another changes nothing there", async (_name, release) => {
    const lookup = deferred<unknown>();
    mount("channels", { [`GET ${base}/channels/c-x`]: () => lookup.promise }, [A, B]);
    await screen.findByRole("heading", { level: 1, name: "Channels" });
    const sent = request({ workspaceArea: "channel", workspaceEntityId: "c-x" });
    act(() => harness.navigate(sent));
    await waitFor(() => expect(leaseCalls("GET", `${base}/channels/c-x`)).toHaveLength(1));
    act(() => harness.select("ws-b"));
    await waitFor(() => expect(screen.getByRole("main").getAttribute("data-workspace-id")).toBe("ws-b"));
    await act(async () => release(lookup));
    expect(harness.area).toBe("channels");
    expect(screen.queryByRole("alert")).toBeNull();
    expect(harness.handled).toEqual([]);
  });

  it("a link's error and highlighted item stay in their workspace", async () => {
    const Tasks = ({ highlightedId }: { highlightedId: string | null }) => <p>highlighted: {highlightedId ?? "none"}</p>;
    const registered = AREA_SCREENS.tasks;
    AREA_SCREENS.tasks = Tasks as unknown as (typeof AREA_SCREENS)["activity"];
    try {
      mount("channels", { [`GET ${base}/channels/c-x`]: found({ kind: "board" }) }, [A, B]);
      await screen.findByRole("heading", { level: 1, name: "Channels" });
      act(() => harness.navigate(request({ workspaceArea: "task", workspaceEntityId: "t-1" })));
      expect(await screen.findByText("highlighted: t-1")).toBeTruthy();
      act(() => harness.setArea("channels"));
      act(() => harness.navigate(request({ workspaceArea: "channel", workspaceEntityId: "c-x" })));
      expect((await screen.findByRole("alert")).textContent).toBe(LINKED_CONVERSATION_UNAVAILABLE);
      act(() => harness.select("ws-b"));
      await waitFor(() => expect(screen.getByRole("main").getAttribute("data-workspace-id")).toBe("ws-b"));
      expect(screen.queryByRole("alert")).toBeNull();
      act(() => harness.setArea("tasks"));
      expect(screen.getByText("highlighted: none")).toBeTruthy();
    } finally {
      AREA_SCREENS.tasks = registered;
    }
  });

  it.each([
    ["admin", "admin"],
    ["notifications", "notifications"],
    ["task", "tasks"],
    ["conversation", "chats"],
    ["workspace", "chats"],
  ] as const)("a request for %s shows %s and is handled at once", async (workspaceArea, area) => {
    mount("activity");
    await screen.findByRole("heading", { level: 1, name: "Aktivität" });
    const sent = request({ workspaceArea, workspaceEntityId: "t-1" });
    act(() => harness.navigate(sent));
    expect(harness.area).toBe(area);
    expect(harness.handled).toEqual([sent.id]);
  });
});

it("reports presence while shown and sends one offline call when it goes away", async () => {
  const view = mount("activity");
  await screen.findByRole("heading", { level: 1, name: "Aktivität" });
  await waitFor(() => expect(leaseCalls("PUT", `${base}/activity/presence`)).toEqual([{ availability: "online" }]));
  view.unmount();
  expect(leaseCalls("PUT", `${base}/activity/presence`)).toEqual([{ availability: "online" }, { availability: "offline" }]);
});

describe("without an active workspace", () => {
  function mountEmpty(canCreate: boolean, create: () => unknown) {
    fake = installWorkspaceShell(
      {
        "GET /api/workspaces/v1?limit=100": () => ({ items: [], nextCursor: null, capabilityEnabled: true, canCreate }),
        "POST /api/workspaces/v1": create,
      },
      {},
      { auth_status: () => ({ authenticated: true, session: { userId: "u1" }, delegations: [] }) },
    );
    return render(
      <DesktopAuthProvider>
        <WorkspaceProvider>
          <Harness initialArea="activity" />
        </WorkspaceProvider>
      </DesktopAuthProvider>,
    );
  }

  it("offers the create page and shows a failed creation", async () => {
    mountEmpty(true, () => {
      throw "[workspace-http-status:422] Name vergeben";
    });
    const name = await screen.findByLabelText("Workspace-Name");
    const submit = screen.getByRole("button", { name: "Workspace erstellen" }) as HTMLButtonElement;
    fireEvent.change(name, { target: { value: " a " } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(name, { target: { value: "  Nordwerk " } });
    fireEvent.click(submit);
    expect((await screen.findByRole("alert")).textContent).toBe("Name vergeben");
    expect(fake.callsOf("tavelo_workspace_identity_request").at(-1)).toMatchObject({
      request: { method: "POST", body: { name: "Nordwerk" } },
    });
  });

  it("shows nothing when creation is not allowed", async () => {
    const view = mountEmpty(false, () => null);
    await waitFor(() => expect(fake.callsOf("tavelo_workspace_identity_request")).toHaveLength(1));
    expect(view.container.innerHTML).toBe("");
  });
});

it("the dashboard counts members, reachable members, channels and teams, and lists who is reachable", async () => {
  const member = (membershipId: string, displayName: string, role: string) => ({
    membershipId, workspaceId: "ws-a", userId: `u-${membershipId}`, displayName, role, status: "active", authorizationVersion: 1,
  });
  const members = [member("m1", "Mara", "owner"), member("m2", "Jonas", "admin"), member("m3", "", "guest")];
  mount("activity", {
    [`GET ${base}/bootstrap`]: () => ({ workspace: A, currentMembership: members[0], members, capabilities: [] }),
    [`GET ${base}/activity/presence`]: () => ({
      items: [{ membershipId: "m1", availability: "online" }, { membershipId: "m2", availability: "doNotDisturb" }, { membershipId: "m3", availability: "busy" }],
    }),
  });
  const strip = await screen.findByRole("list", { name: "Workspace-Status" });
  await waitFor(() => expect([...strip.children].map((item) => item.textContent)).toEqual(["3 Mitglieder", "1 online", "1 Channels", "0 Teams"]));
  const rows = [...document.querySelectorAll(".workspace-member-row")].map((row) => row.textContent);
  expect(rows).toEqual(["MaraEigentümerOnline", "JonasAdministratorNicht stören", "u-m3GastOffline"]);
  expect(document.querySelector(".workspace-presence--offline")).toBeTruthy();
});

it("reads the presence list only after its own report is answered, so the member is not shown offline beside the count", async () => {
  const member = (membershipId: string, displayName: string) => ({
    membershipId, workspaceId: "ws-a", userId: `u-${membershipId}`, displayName, role: "owner", status: "active", authorizationVersion: 1,
  });
  const members = [member("m1", "Mara"), member("m2", "Jonas")];
  // The service lists what was last reported, as the real one does.
  const reported: Record<string, string> = { m2: "online" };
  const report = deferred<null>();
  mount("activity", {
    [`GET ${base}/bootstrap`]: () => ({ workspace: A, currentMembership: members[0], members, capabilities: [] }),
    [`PUT ${base}/activity/presence`]: (body) =>
      report.promise.then(() => {
        reported.m1 = (body as { availability: string }).availability;
        return null;
      }),
    [`GET ${base}/activity/presence`]: () => ({
      items: members.map(({ membershipId }) => ({ membershipId, availability: reported[membershipId] ?? "offline" })),
    }),
  });
  await screen.findByRole("list", { name: "Workspace-Status" });
  await waitFor(() => expect(leaseCalls("PUT", `${base}/activity/presence`)).toHaveLength(1));
  expect(leaseCalls("GET", `${base}/activity/presence`)).toHaveLength(0);
  await act(async () => report.resolve(null));
  await waitFor(() =>
    expect([...document.querySelectorAll(".workspace-member-row")].map((row) => row.textContent)).toEqual([
      "MaraEigentümerOnline",
      "JonasEigentümerOnline",
    ]),
  );
  expect(screen.getByRole("list", { name: "Workspace-Status" }).children[1].textContent).toBe("2 online");
  expect(screen.getByText(/von 2 online/).textContent).toContain("2 von 2 online");
});

describe("the open channel's connection notice", () => {
  it("names a transport failure's cause in words, and a later read that succeeds takes it down", async () => {
    const failing = deferred<unknown>();
    mount("channels", { [`GET ${base}/channels/general`]: () => failing.promise });
    await screen.findByRole("heading", { level: 1, name: "Channels" });
    act(() => harness.navigate({ id: "open-general", section: "workspaces", workspaceId: "ws-a", workspaceArea: "channel", workspaceEntityId: "general" }));
    await waitFor(() => expect(leaseCalls("GET", `${base}/channels/general`)).toHaveLength(1));
    await act(async () => failing.reject("error sending request: CONNECT tunnel failed, response 407"));
    expect((await screen.findByRole("alert")).textContent).toBe(
      "Der Proxy verlangt eine Anmeldung. Bitte die Proxy-Zugangsdaten in den Systemeinstellungen prüfen.",
    );

    // The connection is back: the realtime reconnect's re-read succeeds.
    const rereads = leaseCalls("GET", `${base}/channels/general/messages?limit=100`).length;
    act(() => dispatchWorkspaceReconnect("ws-a"));
    await waitFor(() => expect(leaseCalls("GET", `${base}/channels/general/messages?limit=100`)).toHaveLength(rereads + 1));
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });
});
