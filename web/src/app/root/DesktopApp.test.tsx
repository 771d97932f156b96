import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useEffect, useSyncExternalStore } from "react";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import type { NativeBridge } from "../../shared/bridge";
import { LocaleProvider } from "../../shared/locale";
import { DesktopAuthProvider, useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { DesktopUpdateProvider } from "../../app-screens/updates/updateStore";
import { INITIAL_WORKSPACE_STATE } from "../../workspace/workspaceStore";
import type { WorkspaceStoreValue, WorkspaceSummary } from "../../workspace/workspaceStore";
import { DesktopApp } from "./DesktopApp";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import type { WorkspaceRootProps } from "../../workspace/shell/WorkspaceRoot";
import type { PersonalNotificationCentreProps } from "../../personal/notifications/PersonalNotificationCentre";
import { BACKGROUND_RUNTIME_LOCK } from "./webLock";

// What the mocked workspace store and screens share with the tests.
const shared = vi.hoisted(() => {
  const listeners = new Set<() => void>();
  return {
    listeners,
    store: null as unknown as WorkspaceStoreValue,
    setStore(patch: Partial<WorkspaceStoreValue>) {
      shared.store = { ...shared.store, ...patch };
      for (const listener of listeners) listener();
    },
    navigate: null as null | ((request: NavigationRequest) => void),
    workspaceRoot: null as null | WorkspaceRootProps,
    centre: null as null | PersonalNotificationCentreProps,
    workspaceUnread: 0,
    commands: [] as { command: string; args: unknown }[],
  };
});

vi.mock("../../workspace/workspaceStore", async (original) => ({
  ...(await original<typeof import("../../workspace/workspaceStore")>()),
  useWorkspaces: () =>
    useSyncExternalStore(
      (listener) => {
        shared.listeners.add(listener);
        return () => shared.listeners.delete(listener);
      },
      () => shared.store,
    ),
}));

vi.mock("./lazyAreas", async (original) => ({
  ...(await original<typeof import("./lazyAreas")>()),
  PersonalConversations: (props: { onNavigate: (request: NavigationRequest) => void }) => {
    shared.navigate = props.onNavigate;
    return <p>personal chats</p>;
  },
  MediaLibrary: () => <p>library</p>,
  WorkspaceRoot: (props: WorkspaceRootProps) => {
    shared.workspaceRoot = props;
    return <p>{`workspace root ${props.area}`}</p>;
  },
  PersonalNotificationCentre: (props: PersonalNotificationCentreProps) => {
    shared.centre = props;
    return props.open ? <p>personal notifications</p> : null;
  },
}));

vi.mock("./pendingScreens", async (original) => {
  const actual = await original<typeof import("./pendingScreens")>();
  return {
    ...actual,
    WorkspaceNotifier: ({ onUnreadCountChange }: { onUnreadCountChange: (count: number) => void }) => {
      useEffect(() => onUnreadCountChange(shared.workspaceUnread), [onUnreadCountChange]);
      return null;
    },
  };
});

vi.mock("../../app-screens/signin/PairingDialog", () => ({
  PairingDialog: ({ producerId, challengeId }: { producerId: string; challengeId: string }) => (
    <p>{`pairing ${producerId} ${challengeId}`}</p>
  ),
}));

const workspace = (workspaceId: string, name = workspaceId): WorkspaceSummary => ({
  workspaceId,
  name,
  slug: workspaceId,
  role: "member",
  createdAtUtc: "",
  updatedAtUtc: "",
});

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  let reject: (failure: unknown) => void = () => {};
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

// Native event handlers by event name, so that tests can emit what the shell would.
const events = new Map<string, Set<(payload: unknown) => void>>();
function emitEvent(event: string, payload: unknown) {
  act(() => {
    for (const handler of events.get(event) ?? []) handler(payload);
  });
}

// The shell answers from a table; a function answer is called with the arguments.
function installShell(answers: Record<string, unknown>) {
  window.__TAVELO__ = {
    invoke: <T,>(command: string, args?: Record<string, unknown>) => {
      shared.commands.push({ command, args });
      const answer = answers[command];
      if (typeof answer === "function") return Promise.resolve(answer(args)) as Promise<T>;
      if (answer instanceof Error) return Promise.reject(answer.message);
      return Promise.resolve((answer ?? null) as T);
    },
    listen: (event: string, handler: (payload: unknown) => void) => {
      const handlers = events.get(event) ?? new Set();
      events.set(event, handlers);
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
  } as NativeBridge;
}

const SIGNED_IN = { authenticated: true, session: { userId: "u1" }, delegations: [] };

function renderApp() {
  const tree = (children: ReactNode) => (
    <LocaleProvider>
      <DesktopAuthProvider>
        <DesktopUpdateProvider>{children}</DesktopUpdateProvider>
      </DesktopAuthProvider>
    </LocaleProvider>
  );
  return render(tree(<DesktopApp />));
}

const locks = { request: vi.fn(() => new Promise(() => {})) };
const commandNames = () => shared.commands.map((entry) => entry.command);
const alert = () => screen.queryByRole("alert")?.textContent ?? null;

beforeEach(() => {
  localStorage.clear();
  events.clear();
  shared.commands = [];
  shared.navigate = null;
  shared.workspaceRoot = null;
  shared.centre = null;
  shared.workspaceUnread = 0;
  // The root reads only these of the store's members.
  shared.store = {
    ...INITIAL_WORKSPACE_STATE,
    select: vi.fn(() => Promise.resolve(false)),
    usePersonal: vi.fn(),
  } as unknown as WorkspaceStoreValue;
  locks.request.mockClear();
  Object.defineProperty(navigator, "locks", { value: locks, configurable: true });
});

afterEach(() => {
  cleanup();
  delete window.__TAVELO__;
});

describe("outside the shell", () => {
  it("shows only the desktop-only page and calls nothing native", async () => {
    renderApp();
    expect(document.querySelector("main.desktop-only-view h1")?.textContent).toBe("Tavelo Desktop");
    expect(screen.getByText("Diese Oberfläche ist ausschließlich in der signierten Desktop-App verfügbar.")).toBeTruthy();
    await act(async () => {});
    expect(document.querySelector(".app-frame, .desktop-login-stack")).toBeNull();
    expect(locks.request).not.toHaveBeenCalled();
    expect(shared.commands).toEqual([]);
  });
});

describe("inside the shell", () => {
  it("signed out shows the login stack and still runs the shell's start-up effects", async () => {
    installShell({ auth_status: { authenticated: false }, "plugin:app|set_app_theme": new Error("not allowed") });
    renderApp();
    await waitFor(() => expect(commandNames()).toContain("desktop_restore_visible_restart"));
    expect(document.querySelector(".desktop-login-stack .desktop-login")).not.toBeNull();
    expect(document.querySelector(".app-frame")).toBeNull();
    expect(shared.commands).toContainEqual({ command: "plugin:app|set_app_theme", args: { theme: "light" } });
    expect(locks.request).toHaveBeenCalledWith(BACKGROUND_RUNTIME_LOCK, { mode: "exclusive" }, expect.any(Function));
    expect(commandNames()).not.toContain("tavelo_register_native_push");
  });

  it("signed in registers for push once and keeps a failure as the failed result", async () => {
    installShell({ auth_status: SIGNED_IN, tavelo_register_native_push: new Error("Der Pushdienst antwortet nicht.") });
    renderApp();
    await waitFor(() => expect(shared.centre?.pushRegistration).toBeTruthy());
    expect(document.querySelector(".app-frame")).not.toBeNull();
    expect(shared.centre?.pushRegistration).toEqual({
      status: "failed",
      provider: "",
      platform: "desktop",
      notificationsAuthorized: false,
      message: "Der Pushdienst antwortet nicht.",
    });
    expect(shared.centre?.userId).toBe("u1");
    expect(commandNames().filter((name) => name === "tavelo_register_native_push")).toHaveLength(1);
  });

  it("hands every theme change to the shell, which may refuse it", async () => {
    installShell({ auth_status: SIGNED_IN, "plugin:app|set_app_theme": new Error("not allowed") });
    renderApp();
    await screen.findByText("personal chats");
    fireEvent.click(screen.getByRole("button", { name: "Dunkles Design aktivieren" }));
    await waitFor(() =>
      expect(shared.commands).toContainEqual({ command: "plugin:app|set_app_theme", args: { theme: "dark" } }),
    );
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");
    expect(localStorage.getItem("tavelo.desktop.theme.v1")).toBe("dark");
  });
});

describe("navigation", () => {
  async function signedIn() {
    installShell({ auth_status: SIGNED_IN });
    renderApp();
    await screen.findByText("personal chats");
  }

  it("a personal request switches to personal without persisting and shows its section", async () => {
    await signedIn();
    act(() => shared.navigate!({ id: "r1", section: "library" }));
    expect(screen.getByText("library")).toBeTruthy();
    expect(shared.store.usePersonal).toHaveBeenCalledWith({ persist: false });
  });

  it("mounts the pairing dialog for a request with a pairing challenge", async () => {
    await signedIn();
    act(() => shared.navigate!({ id: "r1", section: "account", producerId: "p1", producerPairingChallengeId: "c1" }));
    expect(screen.getByText("pairing p1 c1")).toBeTruthy();
  });

  it("a workspace missing from the list reads unavailable, is not retried on reload, and a new request tries again", async () => {
    await signedIn();
    act(() => shared.navigate!({ id: "r1", section: "workspaces", workspaceId: "w9", workspaceArea: "task" }));
    expect(alert()).toBe("Dieser Workspace ist nicht verfügbar.");

    act(() => shared.setStore({ workspaces: [workspace("w9")] }));
    expect(shared.store.select).not.toHaveBeenCalled();
    expect(alert()).toBe("Dieser Workspace ist nicht verfügbar.");

    const selection = deferred<boolean>();
    shared.setStore({ select: vi.fn(() => selection.promise) });
    act(() => shared.navigate!({ id: "r2", section: "workspaces", workspaceId: "w9", workspaceArea: "task" }));
    expect(shared.store.select).toHaveBeenCalledWith(shared.store.workspaces[0], { persist: false });
    expect(screen.getByText("Workspace wird geladen …")).toBeTruthy();

    await act(async () => selection.resolve(false));
    expect(alert()).toBe("Dieser Workspace konnte nicht geöffnet werden.");
  });

  it("waits for the store's list before deciding that a workspace is missing", async () => {
    await signedIn();
    act(() => shared.setStore({ loading: true }));
    act(() => shared.navigate!({ id: "r1", section: "workspaces", workspaceId: "w1", workspaceArea: "channel" }));
    expect(alert()).toBeNull();
    const select = vi.fn(() => Promise.resolve(true));
    act(() => shared.setStore({ loading: false, workspaces: [workspace("w1")], select }));
    expect(select).toHaveBeenCalledTimes(1);
    await act(async () => shared.setStore({ activeWorkspace: workspace("w1") }));
    expect(shared.workspaceRoot?.area).toBe("channels");
    expect(shared.workspaceRoot?.navigationRequest?.id).toBe("r1");
  });

  it("of two workspace choices only the later one decides", async () => {
    await signedIn();
    const first = deferred<boolean>();
    const second = deferred<boolean>();
    const select = vi.fn().mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    act(() => shared.setStore({ workspaces: [workspace("a", "Alpha"), workspace("b", "Beta")], select }));
    const switcher = screen.getByRole("combobox", { name: "Tavelo Kontext" });
    fireEvent.change(switcher, { target: { value: "a" } });
    fireEvent.change(switcher, { target: { value: "b" } });
    expect(select).toHaveBeenNthCalledWith(2, shared.store.workspaces[1]);

    await act(async () => first.reject("Lease abgelehnt"));
    expect(alert()).toBeNull();
    expect(screen.getByText("Workspace wird geladen …")).toBeTruthy();

    await act(async () => {
      second.resolve(true);
      shared.setStore({ activeWorkspace: workspace("b", "Beta") });
    });
    expect(alert()).toBeNull();
    expect(screen.getByText("workspace root chats")).toBeTruthy();
  });

  it("while a workspace is active the notification button opens its notifications and the badge caps at 99+", async () => {
    shared.workspaceUnread = 120;
    shared.store = { ...shared.store, workspaces: [workspace("w1")], activeWorkspace: workspace("w1") };
    installShell({ auth_status: SIGNED_IN });
    renderApp();
    await screen.findByText("workspace root chats");
    // The count drawn on the bell is part of its name; the bell leads to a screen, so it has no expanded state.
    const button = await screen.findByRole("button", { name: "Benachrichtigungen: 99+ ungelesen" });
    expect(button.querySelector(".notification-badge")?.textContent).toBe("99+");
    expect(button.hasAttribute("aria-expanded")).toBe(false);
    expect(shared.centre?.userId).toBeUndefined();
    fireEvent.click(button);
    expect(shared.workspaceRoot?.area).toBe("notifications");
    expect(shared.workspaceRoot?.navigationRequest).toMatchObject({
      section: "workspaces",
      workspaceId: "w1",
      workspaceArea: "notifications",
    });
  });

  it("without a workspace the notification button toggles the personal centre, and a section change clears the request", async () => {
    await signedIn();
    const button = screen.getByRole("button", { name: "Benachrichtigungen" });
    expect(button.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(button);
    expect(screen.getByText("personal notifications")).toBeTruthy();
    expect(button.getAttribute("aria-expanded")).toBe("true");
    fireEvent.click(button);
    expect(screen.queryByText("personal notifications")).toBeNull();
    expect(button.getAttribute("aria-expanded")).toBe("false");

    act(() => shared.navigate!({ id: "r1", section: "workspaces", workspaceId: "gone" }));
    expect(alert()).toBe("Dieser Workspace ist nicht verfügbar.");
    fireEvent.click(screen.getByRole("button", { name: /^Chats$/ }));
    expect(alert()).toBeNull();
    expect(screen.getByText("personal chats")).toBeTruthy();
  });

  it("closes the personal centre on every navigation: a dock section, settings, a context switch", async () => {
    await signedIn();
    act(() => shared.setStore({ workspaces: [workspace("w1")], select: vi.fn(() => new Promise<boolean>(() => {})) }));
    const button = screen.getByRole("button", { name: "Benachrichtigungen" });
    const leave: [string, () => void][] = [
      ["dock", () => fireEvent.click(screen.getByRole("button", { name: /^Bibliothek$/ }))],
      ["settings", () => fireEvent.click(screen.getByRole("button", { name: "Einstellungen" }))],
      ["switcher", () => fireEvent.change(screen.getByRole("combobox", { name: "Tavelo Kontext" }), { target: { value: "w1" } })],
    ];
    for (const [how, go] of leave) {
      fireEvent.click(button);
      expect(screen.getByText("personal notifications")).toBeTruthy();
      act(go);
      expect(screen.queryByText("personal notifications"), how).toBeNull();
    }
  });
});

describe("across sign-out and sign-in", () => {
  it.each([
    ["a pairing link", () => emitEvent("deep-link://new-url", ["tavelo://producer-link/prod_1/challenge-1"]), "pairing prod_1 challenge-1"],
    [
      "an unavailable workspace",
      () => act(() => shared.navigate!({ id: "r1", section: "workspaces", workspaceId: "gone", workspaceArea: "task" })),
      "Dieser Workspace ist nicht verfügbar.",
    ],
    ["another section", () => act(() => shared.navigate!({ id: "r1", section: "library" })), "library"],
  ])("%s of one user does not reach the next user who signs in", async (_case, step, shown) => {
    let user = "u1";
    let signedIn = true;
    installShell({
      auth_status: () => (signedIn ? { authenticated: true, session: { userId: user }, delegations: [] } : { authenticated: false }),
      auth_logout: () => {
        signedIn = false;
        return null;
      },
      auth_login: () => {
        signedIn = true;
        return { authenticated: true, session: { userId: user }, delegations: [] };
      },
    });
    let auth: ReturnType<typeof useDesktopAuth> | null = null;
    const Probe = () => {
      auth = useDesktopAuth();
      return null;
    };
    render(
      <LocaleProvider>
        <DesktopAuthProvider>
          <DesktopUpdateProvider>
            <DesktopApp />
            <Probe />
          </DesktopUpdateProvider>
        </DesktopAuthProvider>
      </LocaleProvider>,
    );
    await screen.findByText("personal chats");
    await waitFor(() => expect(events.get("deep-link://new-url")?.size).toBe(1));
    step();
    expect(screen.getByText(shown)).toBeTruthy();

    await act(() => auth!.logout());
    expect(document.querySelector(".desktop-login-stack")).not.toBeNull();
    user = "u2";
    await act(() => auth!.login());
    expect(await screen.findByText("personal chats")).toBeTruthy();
    expect(screen.queryByText(shown)).toBeNull();
    expect(alert()).toBeNull();
  });
});

describe("focus across sign-out and sign-in", () => {
  it("goes to the sign-in button after signing out and to the main content after signing in", async () => {
    let signedIn = true;
    installShell({
      auth_status: () => (signedIn ? { authenticated: true, session: { userId: "u1" }, delegations: [] } : { authenticated: false }),
      auth_logout: () => {
        signedIn = false;
        return null;
      },
      auth_login: () => {
        signedIn = true;
        return { authenticated: true, session: { userId: "u1" }, delegations: [] };
      },
    });
    let auth: ReturnType<typeof useDesktopAuth> | null = null;
    const Probe = () => {
      auth = useDesktopAuth();
      return null;
    };
    render(
      <DesktopAuthProvider>
        <DesktopUpdateProvider>
          <DesktopApp />
          <Probe />
        </DesktopUpdateProvider>
      </DesktopAuthProvider>,
    );
    await screen.findByText("personal chats");
    screen.getByRole("button", { name: "Einstellungen" }).focus();
    await act(() => auth!.logout());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: "Im Browser anmelden" })));
    await act(() => auth!.login());
    await screen.findByText("personal chats");
    expect(document.activeElement?.id).toBe("tavelo-main-content");
  });
});

describe("links from outside", () => {
  it("applies the links the program was opened with once signed in, and automation only for workspaces", async () => {
    const select = vi.fn(() => Promise.resolve(true));
    shared.store = { ...shared.store, workspaces: [workspace("ws_1")], select };
    installShell({
      auth_status: SIGNED_IN,
      "plugin:deep-link|get_current": ["tavelo://producer-link/prod_1/challenge-1"],
    });
    renderApp();
    await screen.findByText("pairing prod_1 challenge-1");

    emitEvent("tavelo-automation-navigation", { deepLink: "tavelo://internal/documents" });
    expect(screen.queryByText("library")).toBeNull();
    emitEvent("tavelo-automation-navigation", { deepLink: "tavelo://workspace/ws_1/files/f-1" });
    expect(select).toHaveBeenCalledWith(shared.store.workspaces[0], { persist: false });
    await act(async () => shared.setStore({ activeWorkspace: workspace("ws_1") }));
    expect(shared.workspaceRoot?.area).toBe("files");
    expect(shared.workspaceRoot?.navigationRequest).toMatchObject({ workspaceArea: "file", workspaceEntityId: "f-1" });

    emitEvent("deep-link://new-url", ["tavelo://internal/documents"]);
    expect(shared.store.usePersonal).toHaveBeenCalledWith({ persist: false });
    act(() => shared.setStore({ activeWorkspace: null }));
    expect(screen.getByText("library")).toBeTruthy();
  });

  it("reads no links while signed out and switches launch at login on at the first start", async () => {
    let autostart = false;
    installShell({
      auth_status: { authenticated: false },
      "plugin:deep-link|get_current": ["tavelo://internal/documents"],
      "plugin:autostart|is_enabled": () => autostart,
      "plugin:autostart|enable": () => {
        autostart = true;
        return null;
      },
    });
    renderApp();
    await waitFor(() => expect(localStorage.getItem("tavelo.desktop.autostart.v1")).toBe("enabled"));
    expect(commandNames().filter((name) => name === "plugin:autostart|enable")).toHaveLength(1);
    expect(commandNames()).not.toContain("plugin:deep-link|get_current");
    expect(events.get("deep-link://new-url")?.size ?? 0).toBe(0);
    expect(events.get("tavelo-automation-navigation")?.size ?? 0).toBe(0);
  });
});
