// Drafts kept per conversation or channel by the screen that lists them, so a composer that
// unmounts (a thread, another tab, lost posting rights) finds its text and attachments again.
import { useCallback, useSyncExternalStore } from "react";

export class ScopedDrafts<T> {
  private readonly drafts = new Map<string, T>();
  private readonly listeners = new Set<() => void>();

  constructor(private readonly empty: T) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  get = (key: string): T => this.drafts.get(key) ?? this.empty;

  update(key: string, change: (draft: T) => T) {
    this.drafts.set(key, change(this.get(key)));
    for (const listener of [...this.listeners]) listener();
  }
}

// One key's draft and its setter.
export function useScopedDraft<T>(drafts: ScopedDrafts<T>, key: string): [T, (change: (draft: T) => T) => void] {
  const draft = useSyncExternalStore(drafts.subscribe, () => drafts.get(key));
  const update = useCallback((change: (draft: T) => T) => drafts.update(key, change), [drafts, key]);
  return [draft, update];
}
