// User actions that run once at a time. While an action of a name runs, a second start of the
// same name is refused (or, where asked, joins the running one); `busy` says whether any runs,
// so buttons can be disabled, and it clears when the action ends, whether it failed or not.

export interface StartOptions {
  // Hand back the running action's promise instead of refusing.
  join?: boolean;
}

type Listener = () => void;

interface Running {
  promise?: Promise<unknown>;
}

export class SingleFlight {
  private readonly running = new Map<string, Running>();
  private readonly listeners = new Set<Listener>();
  private version = 0;

  // The promise of the action, or undefined when a start was refused.
  start<T>(name: string, action: () => Promise<T>, options: StartOptions = {}): Promise<T> | undefined {
    const running = this.running.get(name);
    if (running) return options.join ? (running.promise as Promise<T> | undefined) : undefined;
    // Registered before the action starts, so a start from inside it is refused too.
    const entry: Running = {};
    this.running.set(name, entry);
    this.changed();
    const promise = (async () => {
      try {
        return await action();
      } finally {
        if (this.running.get(name) === entry) {
          this.running.delete(name);
          this.changed();
        }
      }
    })();
    entry.promise = promise;
    return promise;
  }

  // Without a name: whether any action runs.
  isBusy(name?: string): boolean {
    return name === undefined ? this.running.size > 0 : this.running.has(name);
  }

  // Forgets every running action: their ends no longer change `busy`, and the names are free.
  reset(): void {
    if (this.running.size === 0) return;
    this.running.clear();
    this.changed();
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
