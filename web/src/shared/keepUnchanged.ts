// `next` with every part that equals the matching part of `previous` replaced by that part: an
// answer that brings nothing new keeps the identity of what is shown, so React bails out of
// the update and memoised rows stay as they are. Plain objects and arrays are compared
// (arrays by position); anything else counts as equal only when it is the same value.
export function keepUnchanged<T>(previous: T, next: T): T {
  return share(previous, next) as T;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const prototype = Object.getPrototypeOf(value) as unknown;
  return prototype === Object.prototype || prototype === null;
}

function share(previous: unknown, next: unknown): unknown {
  if (Object.is(previous, next)) return previous;
  if (Array.isArray(previous) && Array.isArray(next)) {
    let same = previous.length === next.length;
    const merged = next.map((item: unknown, index) => {
      const kept = index < previous.length ? share(previous[index], item) : item;
      if (kept !== previous[index]) same = false;
      return kept;
    });
    return same ? previous : merged;
  }
  if (isPlainObject(previous) && isPlainObject(next)) {
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(previous).length;
    const merged: Record<string, unknown> = {};
    for (const key of keys) {
      const kept = Object.hasOwn(previous, key) ? share(previous[key], next[key]) : next[key];
      if (kept !== previous[key] || !Object.hasOwn(previous, key)) same = false;
      merged[key] = kept;
    }
    return same ? previous : merged;
  }
  return next;
}
