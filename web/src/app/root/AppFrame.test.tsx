import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LocaleProvider } from "../../shared/locale";
import { syncStatusStore } from "../../shared/syncStatus";
import type { WorkspaceSummary } from "../../workspace/workspaceStore";
import { AppFrame } from "./AppFrame";
import type { AppFrameProps } from "./AppFrame";
import { DENSITY_KEY, FOCUS_MODE_KEY } from "./appearance";

const workspace = (workspaceId: string, name: string): WorkspaceSummary => ({
  workspaceId,
  name,
  slug: workspaceId,
  role: "member",
  createdAtUtc: "",
  updatedAtUtc: "",
});

function renderFrame(overrides: Partial<AppFrameProps> = {}) {
  const props: AppFrameProps = {
    section: "chats",
    onSectionChange: vi.fn(),
    notificationCount: 0,
    onNotificationsClick: vi.fn(),
    syncStatus: { label: "Noch nicht synchronisiert", tone: "idle" },
    theme: "light",
    onToggleTheme: vi.fn(),
    workspaces: [],
    workspaceCreationAllowed: false,
    activeWorkspace: null,
    workspacesLoading: false,
    onUsePersonal: vi.fn(),
    onUseWorkspace: vi.fn(),
    onCreateWorkspace: vi.fn(),
    ...overrides,
  };
  const view = render(
    <LocaleProvider>
      <AppFrame {...props}>
        <button type="button">Inhalt</button>
      </AppFrame>
    </LocaleProvider>,
  );
  return { props, view };
}

const dockLabels = () => Array.from(document.querySelectorAll(".product-dock .dock-item")).map((item) => item.textContent);
const press = (key: string, init: KeyboardEventInit = {}) =>
  act(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key, cancelable: true, ...init }));
  });
const palette = () => screen.queryByRole("dialog", { name: "Befehlspalette" });
const paletteItems = () => Array.from(document.querySelectorAll(".command-palette__item")).map((item) => item.getAttribute("data-command-id"));

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-density");
  document.documentElement.removeAttribute("data-focus-mode");
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    callback(0);
    return 0;
  });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("dock and context switcher", () => {
  it("has four personal entries and no switcher without workspaces or the right to create one", () => {
    renderFrame();
    expect(dockLabels()).toEqual(["Chats", "Konto", "Channels", "Bibliothek"]);
    expect(document.querySelector(".context-switcher")).toBeNull();
  });

  it("offers the workspace entry and the switcher with creation when creation is allowed", () => {
    const { props } = renderFrame({ workspaceCreationAllowed: true, workspaces: [workspace("w1", "Nordlicht")] });
    expect(dockLabels()).toEqual(["Chats", "Konto", "Channels", "Bibliothek", "Workspace"]);
    const switcher = screen.getByRole("combobox", { name: "Tavelo Kontext" }) as HTMLSelectElement;
    expect(Array.from(switcher.options).map((option) => option.value)).toEqual(["personal", "w1", "create-workspace"]);
    expect(switcher.value).toBe("personal");
    fireEvent.change(switcher, { target: { value: "w1" } });
    expect(props.onUseWorkspace).toHaveBeenCalledWith(props.workspaces[0]);
    fireEvent.change(switcher, { target: { value: "create-workspace" } });
    expect(props.onCreateWorkspace).toHaveBeenCalledTimes(1);
  });

  it("shows the workspace dock with the active item marked, and a disabled switcher while loading", () => {
    const active = workspace("w1", "Nordlicht");
    renderFrame({ activeWorkspace: active, workspaces: [active], section: "tasks", workspacesLoading: true });
    expect(dockLabels()).toEqual([
      "Chats", "Channels", "Dateien", "Aufgaben", "Meetings", "Kalender", "Teams", "Aktivität", "Verwalten",
    ]);
    const current = document.querySelector('.dock-item[aria-pressed="true"]');
    expect(current?.textContent).toBe("Aufgaben");
    expect(current?.getAttribute("data-active")).toBe("true");
    const switcher = screen.getByRole("combobox", { name: "Tavelo Kontext" }) as HTMLSelectElement;
    expect(switcher.value).toBe("w1");
    expect(switcher.disabled).toBe(true);
  });

  it.each([
    [0, null],
    [7, "7"],
    [99, "99"],
    [120, "99+"],
  ])("shows %i notifications as badge %j", (count, badge) => {
    renderFrame({ notificationCount: count });
    expect(document.querySelector(".notification-dock-button .notification-badge")?.textContent ?? null).toBe(badge);
  });

  it("switches the language from the dock's selector and the settings button opens the account", () => {
    const { props } = renderFrame();
    const select = document.querySelector(".product-dock select.language-select") as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => [o.value, o.text])).toEqual([
      ["de", "Deutsch"],
      ["en", "English"],
      ["es", "Español"],
    ]);
    fireEvent.change(select, { target: { value: "en" } });
    expect(dockLabels()).toEqual(["Chats", "Account", "Channels", "Library"]);
    fireEvent.click(document.querySelector(".dock-settings")!);
    expect(props.onSectionChange).toHaveBeenCalledWith("account");
  });

  it("follows the page's sync-status store without a fixed label", () => {
    vi.useFakeTimers();
    renderFrame({ syncStatus: undefined });
    const status = document.querySelector(".app-titlebar__status")!;
    act(() => syncStatusStore.begin("library"));
    act(() => vi.advanceTimersByTime(1000));
    vi.useRealTimers();
    expect(status.textContent).toBe("Synchronisierung …");
    expect(status.getAttribute("data-sync-tone")).toBe("syncing");
    act(() => syncStatusStore.fail("library", "Zeitüberschreitung"));
    expect(status.textContent).toBe("Synchronisierungsfehler");
  });

  it("shows the sync label with its tone", () => {
    renderFrame({ syncStatus: { label: "Offline", tone: "offline" } });
    const status = document.querySelector(".app-titlebar__status")!;
    expect(status.getAttribute("data-sync-tone")).toBe("offline");
    expect(status.getAttribute("title")).toBe("Offline");
    expect(status.textContent).toBe("Offline");
  });
});

describe("density and focus mode", () => {
  it("write every change to the frame, the document element and storage", () => {
    renderFrame();
    const frame = document.querySelector(".app-frame")!;
    fireEvent.click(screen.getByRole("button", { name: "Kompakte Dichte aktivieren" }));
    expect(frame.getAttribute("data-density")).toBe("compact");
    expect(document.documentElement.getAttribute("data-density")).toBe("compact");
    expect(localStorage.getItem(DENSITY_KEY)).toBe("compact");

    press("F", { ctrlKey: true, shiftKey: true });
    expect(frame.getAttribute("data-focus-mode")).toBe("true");
    expect(localStorage.getItem(FOCUS_MODE_KEY)).toBe("true");
    fireEvent.click(screen.getByRole("button", { name: "Fokus beenden" }));
    expect(frame.getAttribute("data-focus-mode")).toBe("false");
    expect(document.documentElement.getAttribute("data-focus-mode")).toBe("false");

    press("F", { metaKey: true, shiftKey: true, altKey: true });
    expect(frame.getAttribute("data-focus-mode")).toBe("false");
  });
});

describe("command palette", () => {
  it("toggles with Control or Command+K, but not with Alt", () => {
    renderFrame();
    press("k", { ctrlKey: true, altKey: true });
    expect(palette()).toBeNull();
    press("k", { metaKey: true });
    expect(palette()).not.toBeNull();
    press("k", { metaKey: true });
    expect(palette()).toBeNull();
  });

  it("lists the dock sections and the toggles, filters, and shows the empty text", () => {
    renderFrame({ theme: "dark" });
    press("k", { ctrlKey: true });
    expect(paletteItems()).toEqual([
      "navigate-chats", "navigate-account", "navigate-channels", "navigate-library",
      "notifications", "toggle-theme", "toggle-density", "toggle-focus",
    ]);
    const search = screen.getByRole("searchbox");
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: "  DESIGN " } });
    expect(paletteItems()).toEqual(["toggle-theme"]);
    expect(document.querySelector(".command-palette__item--highlighted")?.textContent).toContain("Helles Design");
    fireEvent.change(search, { target: { value: "library" } });
    expect(paletteItems()).toEqual(["navigate-library"]);
    fireEvent.change(search, { target: { value: "xyz" } });
    expect(screen.getByText("Keine passende Aktion")).toBeTruthy();
  });

  it("runs the first match on Enter and closes; Enter without a match does nothing", () => {
    const { props } = renderFrame();
    press("k", { ctrlKey: true });
    const search = screen.getByRole("searchbox");
    fireEvent.change(search, { target: { value: "nothing matches" } });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(palette()).not.toBeNull();
    fireEvent.change(search, { target: { value: "bibliothek" } });
    fireEvent.keyDown(search, { key: "Enter" });
    expect(props.onSectionChange).toHaveBeenCalledWith("library");
    expect(palette()).toBeNull();
  });

  it("closes on Escape and on the backdrop, restores focus and is empty when reopened", () => {
    renderFrame();
    const before = screen.getByRole("button", { name: "Inhalt" });
    before.focus();
    press("k", { ctrlKey: true });
    fireEvent.change(screen.getByRole("searchbox"), { target: { value: "chats" } });
    press("Escape");
    expect(palette()).toBeNull();
    expect(document.activeElement).toBe(before);

    fireEvent.click(screen.getByRole("button", { name: "Befehlspalette öffnen" }));
    expect((screen.getByRole("searchbox") as HTMLInputElement).value).toBe("");
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(palette()).not.toBeNull();
    fireEvent.mouseDown(document.querySelector(".command-palette-backdrop")!);
    expect(palette()).toBeNull();
  });

  it("keeps Tab inside the dialog, cycling both ways", () => {
    renderFrame();
    press("k", { ctrlKey: true });
    const search = screen.getByRole("searchbox");
    const dialog = screen.getByRole("dialog");
    const focusable = Array.from(dialog.querySelectorAll<HTMLElement>("input, button"));
    const last = focusable[focusable.length - 1];
    fireEvent.keyDown(search, { key: "Tab", shiftKey: true });
    expect(document.activeElement).toBe(last);
    fireEvent.keyDown(last, { key: "Tab" });
    expect(document.activeElement).toBe(search);
  });

  it("gives focus to the main content when the remembered element is gone", () => {
    const { view } = renderFrame();
    const outside = document.createElement("button");
    document.body.append(outside);
    outside.focus();
    press("k", { ctrlKey: true });
    outside.remove();
    press("Escape");
    expect(document.activeElement).toBe(view.container.querySelector("#tavelo-main-content"));
  });
});
