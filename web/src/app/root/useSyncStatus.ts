import { useEffect, useState } from "react";

import { syncStatusLabel, syncStatusStore } from "../../shared/syncStatus";
import type { SyncState, SyncStatusLabel, SyncStatusStore } from "../../shared/syncStatus";

// How long requests must have been running before the label says so: a poll that ends sooner
// leaves the label, and with it the window, untouched.
export const SYNCING_HOLD_MS = 1000;

// What the label reads once the running requests are left out.
function settledLabel(state: SyncState): SyncStatusLabel {
  const domains = Object.fromEntries(
    Object.entries(state.domains).map(([name, domain]) => [name, { ...domain, activeRequests: 0 }]),
  );
  return syncStatusLabel({ ...state, domains });
}

function sameLabel(a: SyncStatusLabel, b: SyncStatusLabel): boolean {
  return a.label === b.label && a.tone === b.tone;
}

// The title bar's label, following the store: every other label shows at once, "syncing" only
// once requests have been running for the hold without a pause.
export function useSyncStatus(
  store: SyncStatusStore = syncStatusStore,
  holdMs: number = SYNCING_HOLD_MS,
): SyncStatusLabel {
  const [shown, setShown] = useState<SyncStatusLabel>(() => settledLabel(store.snapshot()));
  useEffect(() => {
    let hold: ReturnType<typeof setTimeout> | undefined;
    // An equal label keeps the shown object, so the view does not render again.
    const show = (next: SyncStatusLabel) => setShown((current) => (sameLabel(current, next) ? current : next));
    const follow = () => {
      const next = syncStatusLabel(store.snapshot());
      if (next.tone !== "syncing") {
        clearTimeout(hold);
        hold = undefined;
        show(next);
      } else if (hold === undefined) {
        hold = setTimeout(() => {
          hold = undefined;
          show(syncStatusLabel(store.snapshot()));
        }, holdMs);
      }
    };
    follow();
    const unsubscribe = store.subscribe(follow);
    return () => {
      unsubscribe();
      clearTimeout(hold);
    };
  }, [store, holdMs]);
  return shown;
}
