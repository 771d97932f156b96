import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { LocaleProvider } from "../../shared/locale";
import { installFakeBridge, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { installUpdaterShell } from "../updates/testShell";
import { DesktopUpdateProvider } from "../updates/updateStore";
import { HelpPage, HelpView, SUPPORT_URL } from "./HelpPage";
import type { HelpUpdateView } from "./HelpPage";

function updateView(patch: Partial<HelpUpdateView> = {}): HelpUpdateView {
  return {
    version: "0.1.104",
    status: "idle",
    message: "Noch nicht geprüft.",
    preferences: { channel: "stable", mode: "automatic" },
    setPreferences: vi.fn(),
    windowsStoreMigration: null,
    checkNow: vi.fn(() => Promise.resolve()),
    install: vi.fn(() => Promise.resolve()),
    restart: vi.fn(() => Promise.resolve()),
    ...patch,
  };
}

const radio = (name: string) => screen.getByRole("radio", { name: new RegExp(`^${name}`) }) as HTMLInputElement;

afterEach(() => {
  cleanup();
  removeFakeBridge();
  localStorage.clear();
});

function renderHelpPageInItsProviders() {
  render(
    <LocaleProvider>
      <DesktopUpdateProvider>
        <HelpPage />
      </DesktopUpdateProvider>
    </LocaleProvider>,
  );
}

describe("help page", () => {
  it("shows the version and the store's message, and checks without installing", () => {
    const update = updateView({ status: "error", message: "Updateprüfung fehlgeschlagen: offline" });
    render(<HelpView update={update} />);
    expect(screen.getByRole("heading", { name: "Tavelo Desktop 0.1.104" })).toBeTruthy();
    expect(screen.getByText("Updateprüfung fehlgeschlagen: offline").getAttribute("data-status")).toBe("error");
    fireEvent.click(screen.getByRole("button", { name: "Nach Updates suchen" }));
    expect(update.checkNow).toHaveBeenCalledWith(false);
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it.each<[HelpUpdateView["status"], boolean, string | null]>([
    ["checking", true, null],
    ["downloading", true, null],
    ["available", false, "Version 0.2.0 installieren"],
    ["ready", false, "Jetzt neu starten"],
    ["current", false, null],
  ])("in status %s the check is disabled: %s, and the action is %s", (status, disabled, action) => {
    const update = updateView({ status, availableVersion: "0.2.0" });
    render(<HelpView update={update} />);
    expect((screen.getByRole("button", { name: "Nach Updates suchen" }) as HTMLButtonElement).disabled).toBe(disabled);
    const buttons = screen.getAllByRole("button").map((button) => button.textContent);
    expect(buttons.filter((text) => text === "Version 0.2.0 installieren" || text === "Jetzt neu starten")).toEqual(
      action ? [action] : [],
    );
    if (action) {
      fireEvent.click(screen.getByRole("button", { name: action }));
      expect(status === "available" ? update.install : update.restart).toHaveBeenCalledTimes(1);
    }
  });

  it("shows the download progress while the store has one", () => {
    render(<HelpView update={updateView({ status: "downloading", progress: 40 })} />);
    const bar = screen.getByRole("progressbar", { name: "Updatefortschritt" }) as HTMLProgressElement;
    expect([bar.value, bar.max]).toEqual([40, 100]);
  });

  it("stores rollback with notify, disables automatic, and keeps notify when going back to stable", () => {
    const update = updateView();
    const { rerender } = render(<HelpView update={update} />);
    fireEvent.click(radio("Rollback"));
    expect(update.setPreferences).toHaveBeenLastCalledWith({ channel: "rollback", mode: "notify" });

    rerender(<HelpView update={{ ...update, preferences: { channel: "rollback", mode: "notify" } }} />);
    expect(radio("Automatisch").disabled).toBe(true);
    fireEvent.click(radio("Stable"));
    expect(update.setPreferences).toHaveBeenLastCalledWith({ channel: "stable", mode: "notify" });

    rerender(<HelpView update={{ ...update, preferences: { channel: "stable", mode: "notify" } }} />);
    fireEvent.click(radio("Automatisch"));
    expect(update.setPreferences).toHaveBeenLastCalledWith({ channel: "stable", mode: "automatic" });
  });

  it("opens the store and the support page with the URL opener, ignoring its refusal", async () => {
    const fake = installFakeBridge({
      "plugin:opener|open_url": () => {
        throw "Permission denied: the URL is outside the scope of `plugin:opener|open_url`.";
      },
    });
    const storeUrl = "https://apps.microsoft.com/detail/tavelo";
    render(<HelpView update={updateView({ windowsStoreMigration: { available: true, storeUrl } })} />);
    fireEvent.click(screen.getByRole("button", { name: "Microsoft Store öffnen" }));
    fireEvent.click(screen.getByRole("button", { name: "Tavelo Support öffnen" }));
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: storeUrl }, { url: SUPPORT_URL }]);
    expect(SUPPORT_URL).toBe("https://tavelo.app/support");
  });

  it("hides the store-migration card without an offer that has a store URL", () => {
    render(<HelpView update={updateView({ windowsStoreMigration: { available: true, storeUrl: null } })} />);
    expect(screen.queryByRole("heading", { name: "Zu Windows Auto Update wechseln" })).toBeNull();
  });

  it("names a check's transport failure in the interface's language until a later check succeeds", async () => {
    localStorage.setItem("tavelo.desktop.locale", "en");
    let checks = 0;
    installUpdaterShell({
      "plugin:updater|check": () => {
        if (++checks === 1) throw "Could not reach the update server (the proxy asks for a sign-in): Proxy requires authentication";
        return null;
      },
    });
    renderHelpPageInItsProviders();
    const status = () => document.querySelector(".update-status")?.textContent;
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() =>
      expect(status()).toBe(
        "Updateprüfung fehlgeschlagen: The proxy asks for a sign-in. Please check the proxy credentials in the system settings.",
      ),
    );
    fireEvent.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(status()).toBe("Tavelo Desktop ist auf dem neuesten Stand."));
  });

  it("reads the update store inside its provider, in the chosen language", () => {
    localStorage.setItem("tavelo.desktop.locale", "en");
    renderHelpPageInItsProviders();
    expect(document.querySelector(".help-view .help-grid")).not.toBeNull();
    expect(screen.getByRole("heading", { name: "Help & updates" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
    localStorage.clear();
  });
});
