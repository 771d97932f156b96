// Runs native selection commands strictly one after another, in the order they were queued,
// whether the previous one succeeded or failed.
export class SelectionQueue {
  private tail: Promise<unknown> = Promise.resolve();

  run<T>(step: () => Promise<T>): Promise<T> {
    const result = this.tail.then(step);
    this.tail = result.catch(() => undefined);
    return result;
  }
}
