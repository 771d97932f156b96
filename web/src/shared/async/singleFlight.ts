// User actions that run once at a time. While an action of a name runs, a second start of the
// same name is refused (or, where asked, joins the running one); `busy` says whether any runs,
// so buttons can be disabled, and it clears when the action ends, whether it failed or not.
// A group is what the action was started for (a conversation, a file): names of different
// groups never meet, and an action stays registered until it ends, whichever group is shown.

export interface StartOptions {
  // Hand back the running action's promise instead of refusing.
  join?: boolean;
}

type Listener = () => void;

interface Running {
  group: string;
  promise?: Promise<unknown>;
}

const entryKey = (group: string, name: string) => JSON.stringify([group, name]);

export class SingleFlight {
  private readonly running = new Map<string, Running>();
  private readonly listeners = new Set<Listener>();
  private version = 0;

  // The promise of the action, or undefined when a start was refused.
  start<T>(name: string, action: () => Promise<T>, options: StartOptions = {}, group = ""): Promise<T> | undefined {
    const key = entryKey(group, name);
    const running = this.running.get(key);
    if (running) return options.join ? (running.promise as Promise<T> | undefined) : undefined;
    // Registered before the action starts, so a start from inside it is refused too.
    const entry: Running = { group };
    this.running.set(key, entry);
    this.changed();
    const promise = (async () => {
      try {
        return await action();
      } finally {
        this.running.delete(key);
        this.changed();
      }
    })();
    entry.promise = promise;
    return promise;
  }

  // Without a name: whether any action of the group runs.
  isBusy(name?: string, group = ""): boolean {
    if (name !== undefined) return this.running.has(entryKey(group, name));
    for (const entry of this.running.values()) if (entry.group === group) return true;
    return false;
  }

  // Bound, for useSyncExternalStore.
  readonly subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // Changes whenever the set of running actions does.
  readonly snapshot = (): number => this.version;

  private changed(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }
}
