export interface MergeOptions<T> {
  id: (record: T) => string;
  // Without it every incoming record wins; with it an older incoming record is ignored.
  version?: (record: T) => number;
  compare?: (a: T, b: T) => number;
}

// Merges incoming records into a list: current records keep their place, new ids are appended,
// and the result is sorted when a comparison is given.
export function mergeById<T>(current: readonly T[], incoming: readonly T[], options: MergeOptions<T>): T[] {
  const { id, version, compare } = options;
  const byId = new Map<string, T>();
  for (const record of current) byId.set(id(record), record);
  for (const record of incoming) {
    const key = id(record);
    const existing = byId.get(key);
    if (existing === undefined || !version || version(record) >= version(existing)) byId.set(key, record);
  }
  const merged = [...byId.values()];
  return compare ? merged.sort(compare) : merged;
}
