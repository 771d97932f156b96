import { useEffect, useRef } from "react";

import { nativeBridge } from "../../shared/bridge";
import { initLaunchAtLogin } from "./launchAtLogin";

// The root's first-run effect: once per page inside the shell. The account page shows the
// facility's failures; here a refusal only means the next start tries again.
export function useLaunchAtLoginFirstRun(): void {
  const done = useRef(false);
  useEffect(() => {
    if (done.current) return;
    done.current = true;
    initLaunchAtLogin(nativeBridge() !== null).catch(() => {});
  }, []);
}
