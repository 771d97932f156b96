import { useCallback, useMemo, useSyncExternalStore } from "react";

import { syncStatusLabel, syncStatusStore } from "../../shared/syncStatus";
import type { SyncStatusLabel, SyncStatusStore } from "../../shared/syncStatus";

// The title bar's label, following every change of the store.
export function useSyncStatus(store: SyncStatusStore = syncStatusStore): SyncStatusLabel {
  const subscribe = useCallback((listener: () => void) => store.subscribe(listener), [store]);
  const snapshot = useCallback(() => store.snapshot(), [store]);
  const state = useSyncExternalStore(subscribe, snapshot);
  return useMemo(() => syncStatusLabel(state), [state]);
}
