import { useCallback, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { SingleFlight } from "./singleFlight";
import type { StartOptions } from "./singleFlight";
import { scopeKeyText } from "./taskScope";
import type { ScopedRun, ScopeKey } from "./taskScope";
import { useTaskScope } from "./useTaskScope";

export interface SingleFlightActions {
  // Any action of this component started for its current key runs.
  busy: boolean;
  isBusy(name: string): boolean;
  // Starts an action unless one of the same name runs (then undefined, or with `join` the
  // running one's promise). The action gets a run of the component's scope: a result is applied
  // only while `run.isCurrent()`. Reads pass `run.signal` on; a write that must reach the service
  // whatever the user does next leaves it out.
  run<T>(name: string, action: (run: ScopedRun) => Promise<T>, options?: StartOptions): Promise<T> | undefined;
}

// Single-flight actions of one component, scoped like its loads: after a change of key or an
// unmount a late answer changes nothing, and `busy` shows only the current key's actions. An
// action still counts for its own key until it ends: a write on its way is not started twice
// because the user opened something else and came back meanwhile.
export function useSingleFlight(key: ScopeKey = null): SingleFlightActions {
  const scope = useTaskScope(key);
  const [flight] = useState(() => new SingleFlight());
  const text = scopeKeyText(key);
  // The key of the last commit: handlers run after it, like the scope's switch.
  const shown = useRef(text);
  useLayoutEffect(() => {
    shown.current = text;
  }, [text]);
  useSyncExternalStore(flight.subscribe, flight.snapshot);

  const run = useCallback(
    <T,>(name: string, action: (run: ScopedRun) => Promise<T>, options?: StartOptions) =>
      flight.start(
        name,
        async () => {
          const scoped = scope.begin();
          try {
            return await action(scoped);
          } finally {
            scoped.finish();
          }
        },
        options,
        shown.current,
      ),
    [flight, scope],
  );

  const isBusy = useCallback((name: string) => flight.isBusy(name, text), [flight, text]);
  // Read on every render: the subscription above re-renders whenever the running set changes.
  return { busy: flight.isBusy(undefined, text), isBusy, run };
}
