// Where each row of a long list lies, from the heights measured so far and an estimate for the
// rest: row i's top is offsets[i] below the first row's top, the list ends at offsets[n].
export class RowOffsets {
  private keys: readonly string[] = [];
  private positions = new Map<string, number>();
  private heights = new Map<string, number>();
  private offsets = new Float64Array(1);
  private stale = true;

  constructor(
    private readonly estimate: number,
    private gap = 0,
  ) {}

  get count(): number {
    return this.keys.length;
  }

  setKeys(keys: readonly string[]) {
    if (keys === this.keys) return;
    this.keys = keys;
    this.positions = new Map(keys.map((key, index) => [key, index]));
    this.stale = true;
  }

  setGap(gap: number) {
    if (gap === this.gap) return;
    this.gap = gap;
    this.stale = true;
  }

  // Forgets every height (another conversation).
  clear() {
    this.heights.clear();
    this.stale = true;
  }

  keyAt(index: number): string | undefined {
    return this.keys[index];
  }

  indexOf(key: string): number | undefined {
    return this.positions.get(key);
  }

  heightOf(key: string): number {
    return this.heights.get(key) ?? this.estimate;
  }

  measure(key: string, height: number) {
    if (this.heights.get(key) === height) return;
    this.heights.set(key, height);
    this.stale = true;
  }

  // Top of row `index` (the list's end for index = count).
  top(index: number): number {
    return this.table()[Math.max(0, Math.min(index, this.keys.length))];
  }

  // Bottom of row `index`, without the gap after it.
  bottom(index: number): number {
    return this.top(index + 1) - this.gap;
  }

  // The first row whose bottom lies below `y` (count when none does).
  firstEndingBelow(y: number): number {
    const offsets = this.table();
    let low = 0;
    let high = this.keys.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (offsets[middle + 1] - this.gap > y) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  // The first row starting at or below `y` (count when none does).
  firstStartingAtOrBelow(y: number): number {
    const offsets = this.table();
    let low = 0;
    let high = this.keys.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (offsets[middle] >= y) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  private table(): Float64Array {
    if (!this.stale) return this.offsets;
    const offsets = new Float64Array(this.keys.length + 1);
    for (let index = 0; index < this.keys.length; index += 1) {
      offsets[index + 1] = offsets[index] + this.heightOf(this.keys[index]) + this.gap;
    }
    this.offsets = offsets;
    this.stale = false;
    return offsets;
  }
}
