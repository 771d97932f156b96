import { createContext, useContext, useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { ReactNode } from "react";

import { errorText, nativeBridge } from "../../shared/bridge";
import type { NativeBridge } from "../../shared/bridge";
import { requestVisibleRestart } from "../../shared/visibleRestart";
import { checkChannel } from "./updater";
import { CHECK_FAILED, INSTALL_FAILED } from "./updateMessage";
import type { DownloadEvent, UpdateHandle } from "./updater";
import { loadUpdatePreferences, saveUpdatePreferences } from "./updatePreferences";
import type { UpdatePreferences } from "./updatePreferences";
import type { UpdateStatus } from "./updateStatus";
import { startUpdatePoller } from "./updatePoller";

// The version the update feed compares against; the same as the shell's.
export const APP_VERSION = "0.1.104";

export type { UpdateStatus } from "./updateStatus";

export interface WindowsStoreMigration {
  available: boolean;
  packaged: boolean;
  packageFamilyName: string | null;
  storeVersion: string | null;
  storeUrl: string | null;
  message: string;
}

export interface UpdateState {
  preferences: UpdatePreferences;
  status: UpdateStatus;
  message: string;
  availableVersion?: string;
  progress?: number;
  windowsStoreMigration: WindowsStoreMigration | null;
}

export const NOT_CHECKED_TEXT = "Noch nicht geprüft.";
export const DESKTOP_ONLY_TEXT = "Updateprüfung ist nur in der Desktop-App verfügbar.";

export interface UpdateStoreEnvironment {
  native: () => NativeBridge | null;
  userAgent: () => string;
  storage: () => Storage;
}

const browserEnvironment: UpdateStoreEnvironment = {
  native: () => nativeBridge(),
  userAgent: () => navigator.userAgent,
  storage: () => window.localStorage,
};

// The update state of the page. Checks and installs are shared by every caller while they run,
// and neither ever rejects: failures become the error status and its message.
export class UpdateStore {
  private state: UpdateState;
  private readonly listeners = new Set<() => void>();
  private handle: UpdateHandle | null = null;
  private runningCheck: Promise<void> | null = null;
  private runningInstall: Promise<void> | null = null;
  private migrationAsked = false;

  constructor(private readonly env: UpdateStoreEnvironment = browserEnvironment) {
    this.state = {
      preferences: loadUpdatePreferences(),
      status: "idle",
      message: NOT_CHECKED_TEXT,
      windowsStoreMigration: null,
    };
  }

  getState = (): UpdateState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  private update(patch: Partial<UpdateState>) {
    this.state = { ...this.state, ...patch };
    for (const listener of [...this.listeners]) listener();
  }

  checkNow = (automatic = false): Promise<void> => {
    if (this.runningCheck) return this.runningCheck;
    // An installed update waits for the restart, and one being installed needs its handle: a
    // check now would release that handle and offer the same update again.
    if (this.runningInstall || this.state.status === "ready") return Promise.resolve();
    const running = this.check(automatic).finally(() => {
      this.runningCheck = null;
    });
    this.runningCheck = running;
    return running;
  };

  private async check(automatic: boolean) {
    // The answer is judged by the channel and mode in force when the check began, not by what
    // the preferences say when it arrives.
    const { channel, mode } = this.state.preferences;
    const installWithoutAsking = automatic && channel === "stable" && mode === "automatic";
    this.update({ status: "checking", message: "Signierter Updatekanal wird geprüft …", progress: undefined });
    try {
      const native = this.env.native();
      if (!native) throw new Error(DESKTOP_ONLY_TEXT);
      const previous = this.handle;
      this.handle = null;
      // A handle the shell no longer knows cannot block the next check.
      if (previous) await previous.close().catch(() => {});
      const handle = await checkChannel(native, channel, this.env.userAgent());
      if (!handle) {
        this.update({
          availableVersion: undefined,
          status: "current",
          message: "Tavelo Desktop ist auf dem neuesten Stand.",
        });
        return;
      }
      this.handle = handle;
      this.update({
        availableVersion: handle.version,
        status: "available",
        message: `${channel === "rollback" ? "Rollback" : "Update"} ${handle.version} ist verfügbar.`,
      });
    } catch (failure) {
      this.update({ status: "error", message: CHECK_FAILED + errorText(failure) });
      return;
    }
    // A rollback is never installed without the user's go-ahead; a switch to "notify" during
    // the check is honoured as well.
    if (installWithoutAsking && this.state.preferences.mode === "automatic") await this.install();
  }

  install = (): Promise<void> => {
    if (this.runningInstall) return this.runningInstall;
    const handle = this.handle;
    if (!handle) return Promise.resolve();
    const running = this.downloadAndInstall(handle).finally(() => {
      this.runningInstall = null;
    });
    this.runningInstall = running;
    return running;
  };

  private async downloadAndInstall(handle: UpdateHandle) {
    this.update({ status: "downloading", message: "Update wird sicher heruntergeladen und geprüft …" });
    let downloaded = 0;
    let total = 0;
    const onEvent = (event: DownloadEvent) => {
      if (event.event === "Started") {
        const length = event.data?.contentLength;
        total = typeof length === "number" && length > 0 ? length : 0;
      } else if (event.event === "Progress") {
        const chunk = event.data?.chunkLength;
        if (typeof chunk === "number" && chunk > 0) downloaded += chunk;
      }
      if (total > 0) this.update({ progress: Math.min(100, Math.round((downloaded / total) * 100)) });
    };
    try {
      await handle.downloadAndInstall(onEvent);
      this.update({
        progress: 100,
        status: "ready",
        message: "Update geprüft und installiert. Ein Neustart schließt die Aktualisierung ab.",
      });
    } catch (failure) {
      this.update({ status: "error", message: INSTALL_FAILED + errorText(failure) });
    }
  }

  setPreferences = (preferences: UpdatePreferences): void => {
    const stored = saveUpdatePreferences(preferences);
    // An update being installed or installed keeps its state and notice until the restart.
    if (this.runningInstall || this.state.status === "ready") {
      this.update({ preferences: stored });
      return;
    }
    this.update({
      preferences: stored,
      status: "idle",
      message: "Einstellung gespeichert. Bitte erneut nach Updates suchen.",
    });
  };

  // A failed restart leaves everything as it was, so the button can be pressed again.
  restart = async (): Promise<void> => {
    const native = this.env.native();
    if (!native) return;
    try {
      await requestVisibleRestart(native, this.env.storage());
    } catch {
      // requestVisibleRestart has removed its pending key.
    }
  };

  // Asked once per store; only the Windows build can be offered a move to the store version.
  loadStoreMigration = async (): Promise<void> => {
    if (this.migrationAsked) return;
    this.migrationAsked = true;
    const native = this.env.native();
    if (!native || !this.env.userAgent().includes("Windows")) return;
    try {
      const offer = await native.invoke<WindowsStoreMigration>("tavelo_windows_store_migration");
      if (offer && typeof offer === "object") this.update({ windowsStoreMigration: offer });
    } catch {
      // No offer.
    }
  };
}

export interface DesktopUpdateValue extends UpdateState {
  version: string;
  setPreferences: (preferences: UpdatePreferences) => void;
  checkNow: (automatic?: boolean) => Promise<void>;
  install: () => Promise<void>;
  restart: () => Promise<void>;
}

const DesktopUpdateContext = createContext<DesktopUpdateValue | null>(null);
const UpdateStoreContext = createContext<UpdateStore | null>(null);

export function DesktopUpdateProvider({ children, store: given }: { children: ReactNode; store?: UpdateStore }) {
  const [store] = useState(() => given ?? new UpdateStore());
  const state = useSyncExternalStore(store.subscribe, store.getState);
  useEffect(() => {
    void store.loadStoreMigration();
  }, [store]);
  const value = useMemo<DesktopUpdateValue>(
    () => ({
      ...state,
      version: APP_VERSION,
      setPreferences: store.setPreferences,
      checkNow: store.checkNow,
      install: store.install,
      restart: store.restart,
    }),
    [state, store],
  );
  return (
    <UpdateStoreContext.Provider value={store}>
      <DesktopUpdateContext.Provider value={value}>{children}</DesktopUpdateContext.Provider>
    </UpdateStoreContext.Provider>
  );
}

export function useDesktopUpdate(): DesktopUpdateValue {
  const value = useContext(DesktopUpdateContext);
  if (!value) throw new Error("useDesktopUpdate must be used inside DesktopUpdateProvider");
  return value;
}

// Runs the background update checks while the calling component is mounted inside the shell.
export function useUpdatePoller(): void {
  const store = useContext(UpdateStoreContext);
  if (!store) throw new Error("useDesktopUpdate must be used inside DesktopUpdateProvider");
  useEffect(() => {
    if (!nativeBridge()) return;
    return startUpdatePoller({
      checkNow: () => store.checkNow(true),
      getStatus: () => store.getState().status,
      window,
      document,
    });
  }, [store]);
}
