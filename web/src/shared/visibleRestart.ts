import type { NativeBridge } from "./bridge";

// "pending" while a restart that must show the window again is under way.
export const VISIBLE_RESTART_KEY = "tavelo.desktop.visible-restart.v1";

// Restarts the program so that it opens its window again, even after a start in the background.
export async function requestVisibleRestart(native: NativeBridge, storage: Storage): Promise<void> {
  storage.setItem(VISIBLE_RESTART_KEY, "pending");
  try {
    await native.invoke("desktop_restart_visible");
  } catch (error) {
    storage.removeItem(VISIBLE_RESTART_KEY);
    throw error;
  }
}

// Called once after the page has loaded: shows the window when this start follows a visible
// restart. The native intent file answers first; the pending key covers a restart whose intent
// did not survive. Answers whether the window was shown.
export async function restoreVisibleRestart(
  native: NativeBridge | null,
  storage: Storage,
): Promise<boolean> {
  if (!native) return false;
  if (await native.invoke<boolean>("desktop_restore_visible_restart")) {
    storage.removeItem(VISIBLE_RESTART_KEY);
    return true;
  }
  if (storage.getItem(VISIBLE_RESTART_KEY) === "pending") {
    await native.invoke("desktop_show_main_window");
    storage.removeItem(VISIBLE_RESTART_KEY);
    return true;
  }
  return false;
}
