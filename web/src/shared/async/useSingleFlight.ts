import { useCallback, useLayoutEffect, useState, useSyncExternalStore } from "react";
import { SingleFlight } from "./singleFlight";
import type { StartOptions } from "./singleFlight";
import { scopeKeyText } from "./taskScope";
import type { ScopedRun, ScopeKey } from "./taskScope";
import { useTaskScope } from "./useTaskScope";

export interface SingleFlightActions {
  // Any action of this component runs.
  busy: boolean;
  isBusy(name: string): boolean;
  // Starts an action unless one of the same name runs (then undefined, or with `join` the
  // running one's promise). The action gets a run of the component's scope: a result is applied
  // only while `run.isCurrent()`. Reads pass `run.signal` on; a write that must reach the service
  // whatever the user does next leaves it out.
  run<T>(name: string, action: (run: ScopedRun) => Promise<T>, options?: StartOptions): Promise<T> | undefined;
}

// Single-flight actions of one component, scoped like its loads: a change of key or an unmount
// ends them for this component, so `busy` never stays set across a switch and a late answer
// changes nothing.
export function useSingleFlight(key: ScopeKey = null): SingleFlightActions {
  const scope = useTaskScope(key);
  const [flight] = useState(() => new SingleFlight());
  const text = scopeKeyText(key);
  useLayoutEffect(() => () => flight.reset(), [flight, text]);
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
      ),
    [flight, scope],
  );

  const isBusy = useCallback((name: string) => flight.isBusy(name), [flight]);
  // Read on every render: the subscription above re-renders whenever the running set changes.
  return { busy: flight.isBusy(), isBusy, run };
}
