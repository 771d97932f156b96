import { useEffect, useRef, useState } from "react";

import { errorText, invokeCommand, nativeBridge } from "../../shared/bridge";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { NativePushRegistrationResult } from "../../shared/personalApi/records";
import { restoreVisibleRestart } from "../../shared/visibleRestart";
import type { Theme } from "./appearance";
import { BACKGROUND_RUNTIME_LOCK, holdWebLock } from "./webLock";

// The start-up effects of the signed-in or signed-out root inside the shell. The root calls
// them in this order, which is the order they run in.

// The shell follows the page's theme; a shell that refuses the command keeps its own.
export function useApplicationTheme(theme: Theme): void {
  useEffect(() => {
    invokeCommand("plugin:app|set_app_theme", { theme }).catch(() => {});
  }, [theme]);
}

// Held for the root's whole life so that other pages of the program see it running.
export function useBackgroundWebLock(): void {
  useEffect(() => holdWebLock(BACKGROUND_RUNTIME_LOCK), []);
}

// Shows the window again after a visible restart; once per page, a failure changes nothing.
export function useVisibleRestartRestore(): void {
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    try {
      restoreVisibleRestart(nativeBridge(), window.localStorage).catch(() => {});
    } catch {
      // Storage that cannot be opened: nothing to restore from.
    }
  }, []);
}

export function failedPushRegistration(failure: unknown): NativePushRegistrationResult {
  return {
    status: "failed",
    provider: "",
    platform: "desktop",
    notificationsAuthorized: false,
    message: errorText(failure),
  };
}

// Registers this device for push each time the user signs in. An answer that arrives after
// sign-out or unmount is dropped.
export function usePushRegistration(
  authenticated: boolean,
  client: PersonalApiClient,
): NativePushRegistrationResult | null {
  const [result, setResult] = useState<NativePushRegistrationResult | null>(null);
  useEffect(() => {
    if (!authenticated) {
      setResult(null);
      return undefined;
    }
    let live = true;
    client.registerNativePush().then(
      (answer) => {
        if (live) setResult(answer);
      },
      (failure) => {
        if (live) setResult(failedPushRegistration(failure));
      },
    );
    return () => {
      live = false;
    };
  }, [authenticated, client]);
  return result;
}
