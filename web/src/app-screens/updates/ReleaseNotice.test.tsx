import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { LocaleProvider } from "../../shared/locale";
import { deferred, removeFakeBridge } from "../../shared/testing/fakeNativeBridge";
import { ReleaseNotice } from "./ReleaseNotice";
import { installUpdaterShell, offer, storeFor } from "./testShell";
import { UPDATE_PREFERENCES_KEY } from "./updatePreferences";
import { DesktopUpdateProvider, useUpdatePoller } from "./updateStore";
import type { UpdateStore } from "./updateStore";

function Root() {
  useUpdatePoller();
  return <ReleaseNotice />;
}

function renderNotice(store: UpdateStore, withPoller = false) {
  return render(
    <LocaleProvider>
      <DesktopUpdateProvider store={store}>{withPoller ? <Root /> : <ReleaseNotice />}</DesktopUpdateProvider>
    </LocaleProvider>,
  );
}

const notice = () => screen.queryByRole("status");

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.useRealTimers();
});

describe("ReleaseNotice", () => {
  it("renders nothing before an update is offered", async () => {
    installUpdaterShell({ "plugin:updater|check": () => null });
    const store = storeFor();
    renderNotice(store);
    expect(notice()).toBeNull();
    await act(() => store.checkNow());
    expect(notice()).toBeNull();
  });

  it("offers an update in notify mode and installs it on request, showing the progress", async () => {
    localStorage.setItem(UPDATE_PREFERENCES_KEY, '{"channel":"stable","mode":"notify"}');
    const download = deferred<null>();
    const { listeners } = installUpdaterShell({
      "plugin:updater|check": () => offer("0.2.0"),
      "plugin:updater|download_and_install": (args) => {
        const emit = listeners.get(String(args.onEvent))!;
        emit({ event: "Started", data: { contentLength: 200 } });
        emit({ event: "Progress", data: { chunkLength: 50 } });
        return download.promise;
      },
    });
    const store = storeFor();
    renderNotice(store);
    await act(() => store.checkNow(true));

    expect(notice()).toHaveProperty("dataset.kind", "update");
    expect(notice()?.getAttribute("aria-live")).toBe("polite");
    expect(screen.getByText("Update 0.2.0 ist verfügbar")).toBeTruthy();
    expect(screen.getByText("Update 0.2.0 ist verfügbar.")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Jetzt installieren" }));
    await act(async () => {});
    expect(screen.getByText("Update 0.2.0 wird installiert")).toBeTruthy();
    expect(screen.getByRole("progressbar", { name: "Updatefortschritt" })).toHaveProperty("value", 25);
    expect(screen.queryByRole("button")).toBeNull();

    await act(async () => download.resolve(null));
    expect(screen.getByText("Tavelo ist aktualisiert")).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it("inside the shell checks 4 s after mount and, when automatic, installs and offers the restart", async () => {
    vi.useFakeTimers();
    const { fake } = installUpdaterShell({
      "plugin:updater|check": () => offer("0.2.0"),
      desktop_restart_visible: () => null,
    });
    renderNotice(storeFor(), true);
    await act(() => vi.advanceTimersByTimeAsync(3999));
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(0);
    await act(() => vi.advanceTimersByTimeAsync(1));

    expect(screen.getByText("Tavelo ist aktualisiert")).toBeTruthy();
    const restart = screen.getByRole("button", { name: "Neu starten" });
    expect(restart.className).toContain("primary-button");
    fireEvent.click(restart);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(fake.callsOf("desktop_restart_visible")).toHaveLength(1);

    // Installed and waiting for the restart: the poller leaves it alone.
    await act(() => vi.advanceTimersByTimeAsync(1_800_000));
    expect(fake.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  it("offers the store migration under Windows and hands its address to the URL opener", async () => {
    const storeUrl = "https://apps.microsoft.com/detail/tavelo";
    const { fake } = installUpdaterShell({
      tavelo_windows_store_migration: () => ({
        available: true,
        packaged: false,
        packageFamilyName: null,
        storeVersion: null,
        storeUrl,
        message: "",
      }),
      "plugin:opener|open_url": () => null,
    });
    renderNotice(storeFor("Mozilla/5.0 (Windows NT 10.0; Win64; x64)"));
    await act(async () => {});

    expect(notice()).toHaveProperty("dataset.kind", "migration");
    expect(screen.getByText("Automatische Windows-Updates aktivieren")).toBeTruthy();
    expect(
      screen.getByText(
        "Einmal zur Microsoft-Store-Version wechseln; Chats und Kontodaten bleiben serverseitig erhalten.",
      ),
    ).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Migration starten" }));
    expect(fake.callsOf("plugin:opener|open_url")).toEqual([{ url: storeUrl }]);
  });
});
