import { useCallback, useState } from "react";

type Update<T> = T | ((current: T) => T);

interface Scoped<T> {
  accountId: string;
  initial: T;
  values: Map<string, T>;
}

// A value per key for the calling screen, dropped whenever the account changes so that one
// user's state never shows for the next. `initial` must keep its identity between renders.
export function useAccountScopedState<T>(accountId: string, key: string, initial: T): [T, (update: Update<T>) => void] {
  const [scoped, setScoped] = useState<Scoped<T>>(() => ({ accountId, initial, values: new Map() }));
  let current = scoped;
  if (scoped.accountId !== accountId || !Object.is(scoped.initial, initial)) {
    current = { accountId, initial, values: new Map() };
    setScoped(current);
  }

  const set = useCallback(
    (update: Update<T>) => {
      setScoped((state) => {
        // A setter of an earlier account writes nothing into the next one.
        if (state.accountId !== accountId || !Object.is(state.initial, initial)) return state;
        const before = state.values.has(key) ? (state.values.get(key) as T) : state.initial;
        const next = typeof update === "function" ? (update as (value: T) => T)(before) : update;
        const values = new Map(state.values);
        values.set(key, next);
        return { ...state, values };
      });
    },
    [accountId, key, initial],
  );

  const value = current.values.has(key) ? (current.values.get(key) as T) : current.initial;
  return [value, set];
}
