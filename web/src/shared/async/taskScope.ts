// Async work tied to what it was asked for. A scope has one current key (the workspace, channel,
// file, week or field text a screen shows); work begun for a key applies its result only while
// that key is still current, and its signal fires as soon as the key changes or the scope ends.
// Within a key, a lane keeps only its latest run: "only the latest open applies".

type KeyPart = string | number | boolean | null | undefined;
export type ScopeKey = KeyPart | readonly KeyPart[];

// One key compares by value: ["w-1", 3] twice is the same key.
export const scopeKeyText = (key: ScopeKey): string => JSON.stringify(key === undefined ? null : key);

export interface ScopedRun {
  readonly signal: AbortSignal;
  // The key it was begun for is still current, the scope has not ended, and no later run of
  // its lane has begun.
  isCurrent(): boolean;
  // Drops the run from the scope once its work is over; aborts nothing.
  finish(): void;
}

export type ScopedResult<T> = { current: true; value: T } | { current: false };

export interface RunOptions {
  // A run in the same lane makes this one stale and aborts it.
  lane?: string;
}

const LEFT = Symbol("left");

export class TaskScope {
  private key: string | typeof LEFT;
  private generation = 0;
  private readonly active = new Set<AbortController>();
  private readonly latest = new Map<string, AbortController>();

  constructor(key: ScopeKey = null) {
    this.key = scopeKeyText(key);
  }

  // The key as text, or null once the scope was left.
  get currentKey(): string | null {
    return this.key === LEFT ? null : this.key;
  }

  // Moves to a key. Any other key than the current one ends every run begun so far.
  enter(key: ScopeKey): void {
    this.enterKeyText(scopeKeyText(key));
  }

  // The same, for a key already turned into text by scopeKeyText.
  enterKeyText(text: string): void {
    if (text === this.key) return;
    this.end();
    this.key = text;
  }

  // Ends every run and refuses new ones until the next enter: the screen is gone.
  leave(): void {
    this.end();
    this.key = LEFT;
  }

  begin(options: RunOptions = {}): ScopedRun {
    const controller = new AbortController();
    if (this.key === LEFT) {
      controller.abort();
      return { signal: controller.signal, isCurrent: () => false, finish: () => {} };
    }
    const generation = this.generation;
    const { lane } = options;
    if (lane !== undefined) {
      const previous = this.latest.get(lane);
      if (previous) {
        this.active.delete(previous);
        previous.abort();
      }
      this.latest.set(lane, controller);
    }
    this.active.add(controller);
    return {
      signal: controller.signal,
      // Superseding and ending both abort, so an aborted run is never current.
      isCurrent: () => this.key !== LEFT && this.generation === generation && !controller.signal.aborted,
      finish: () => {
        this.active.delete(controller);
        if (lane !== undefined && this.latest.get(lane) === controller) this.latest.delete(lane);
      },
    };
  }

  // Ends the lane's running work as a new run of the lane would, without starting one: a write
  // makes a read begun before it stale. True when some work of the lane was running.
  supersede(lane: string): boolean {
    const previous = this.latest.get(lane);
    if (!previous) return false;
    this.latest.delete(lane);
    this.active.delete(previous);
    previous.abort();
    return true;
  }

  // Runs work for the current key. A current run's failure is thrown; a stale run's result and
  // failure (usually the abort) are both dropped.
  async run<T>(work: (signal: AbortSignal) => Promise<T>, options: RunOptions = {}): Promise<ScopedResult<T>> {
    const run = this.begin(options);
    if (!run.isCurrent()) return { current: false };
    try {
      const value = await work(run.signal);
      return run.isCurrent() ? { current: true, value } : { current: false };
    } catch (failure) {
      if (run.isCurrent()) throw failure;
      return { current: false };
    } finally {
      run.finish();
    }
  }

  private end(): void {
    this.generation += 1;
    const controllers = [...this.active];
    this.active.clear();
    this.latest.clear();
    for (const controller of controllers) controller.abort();
  }
}
