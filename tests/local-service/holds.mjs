// Requests that a test holds back: while a hold for a method and path is set, such requests wait
// until the test releases them, so it can act in the window while their answer is outstanding.
// A hold with a status answers its requests at once with that status instead, as a failing
// service would. Only the control routes under /__local/ set and release holds.
export class Holds {
  constructor() {
    this.holds = new Map(); // "METHOD path" -> { waiting: [resolve], arrived, status }
  }

  set(method, path, status) {
    const key = `${method} ${path}`;
    if (!this.holds.has(key)) this.holds.set(key, { waiting: [], arrived: 0, status });
  }

  // Resolves at once unless the request is held; with the status it is to fail with, if any.
  wait(method, path) {
    const hold = this.holds.get(`${method} ${path}`);
    if (!hold) return Promise.resolve();
    hold.arrived += 1;
    if (hold.status) return Promise.resolve(hold.status);
    return new Promise((resolve) => hold.waiting.push(resolve));
  }

  // The holds and how many requests reached each so far.
  list() {
    return [...this.holds].map(([key, hold]) => ({ key, arrived: hold.arrived, waiting: hold.waiting.length }));
  }

  // Lifts the hold and lets its waiting requests go on, in the order they came; with a status
  // they are answered with it instead, as if they had never reached the service.
  release(method, path, status) {
    const key = `${method} ${path}`;
    const hold = this.holds.get(key);
    this.holds.delete(key);
    for (const resolve of hold?.waiting ?? []) resolve(status);
    return hold?.arrived ?? 0;
  }

  releaseAll() {
    for (const [key] of [...this.holds]) this.release(...key.split(' '));
  }
}
