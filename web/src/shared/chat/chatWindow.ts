import { RowOffsets } from "./rowOffsets";
import { PINNED_DISTANCE, distanceFromBottom } from "./useChatScrollAnchor";

// A row not drawn yet is taken to be a one-line message.
const ESTIMATED_ROW = 72;
// Rows drawn before the list's height is known: a screenful, from the bottom.
const FIRST_ROWS = 40;
// Redraws within one layout pass before the rest waits for the next frame.
const REDRAWS_PER_PASS = 8;

// What the user reads, by row key: its top lies `offset` px below the container's top.
interface Anchor {
  key: string;
  offset: number;
}

export interface RowSpan {
  start: number;
  end: number;
}

// The scroll state of a long message list that draws only the rows near what the user sees:
// the rows above and below are empty padding of their measured (or estimated) height. It keeps
// the list at its bottom while the user is there and the row being read in place otherwise,
// computed from row positions it already knows, so a scroll or a render measures only the drawn
// rows. Where nothing is laid out at all (tests without layout) it draws every row.
export class ChatWindow {
  readonly offsets = new RowOffsets(ESTIMATED_ROW);
  // Asks the drawn rows to render again; set by the rows' component.
  redraw: (() => void) | null = null;
  private container: HTMLElement | null = null;
  private body: HTMLElement | null = null;
  private key: unknown = undefined;
  private view = 0;
  // Whether the container had a height once; false when it had none when first asked.
  private laidOut: boolean | null = null;
  private bodyTop = 0;
  private scroll = 0;
  private pinned = true;
  private anchor: Anchor | null = null;
  // keepInView's anchor stays until the user scrolls.
  private held = false;
  // The position this list scrolled to last: its own scroll events are not the user's.
  private placed: number | null = null;
  private drawn: RowSpan = { start: 0, end: 0 };
  private revealing: { key: string; then: (row: HTMLElement) => void } | null = null;
  private redraws = 0;
  private frame = 0;

  // A new key (another conversation) starts again at the bottom.
  keyed(key: unknown) {
    if (Object.is(key, this.key)) return;
    this.key = key;
    this.reset();
  }

  attachContainer = (element: HTMLElement | null) => {
    // A callback ref that changes with each render detaches and attaches the same element.
    if (!element || element === this.container) return;
    this.container = element;
    this.view = 0;
    this.laidOut = null;
    this.reset();
  };

  attachBody = (element: HTMLElement | null) => {
    this.body = element;
    if (element) this.offsets.setGap(parseFloat(getComputedStyle(element).rowGap) || 0);
  };

  // The rows to draw now: those within a screen of what the user will see once this render
  // is settled.
  span(): RowSpan {
    return this.spanAround(this.view);
  }

  // After every render of the drawn rows, and whenever the list or a row changes size.
  settle(drawn: RowSpan = this.drawn) {
    this.drawn = drawn;
    const { container, body } = this;
    if (!container || !body) return;
    const view = container.clientHeight;
    if (view <= 0) {
      // A list hidden after it was shown keeps its rows; one never laid out shows them all.
      if (this.laidOut === null) {
        this.laidOut = false;
        this.redraw?.();
      }
      return;
    }
    this.laidOut = true;
    this.view = view;
    const children = body.children;
    for (let index = 0; index < children.length; index += 1) {
      const key = this.offsets.keyAt(drawn.start + index);
      if (key !== undefined) this.offsets.measure(key, children[index].getBoundingClientRect().height);
    }
    this.bodyTop = body.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
    if (this.pinned) {
      if (distanceFromBottom(container) > 1) this.scrollTo(container.scrollHeight);
    } else if (this.anchor) {
      const index = this.offsets.indexOf(this.anchor.key);
      if (index !== undefined) {
        const wanted = this.bodyTop + this.offsets.top(index) - this.anchor.offset;
        if (Math.abs(wanted - container.scrollTop) > 1) this.scrollTo(wanted);
      }
    }
    this.scroll = container.scrollTop;
    if (!this.fits()) {
      this.again();
      return;
    }
    this.redraws = 0;
    const revealing = this.revealing;
    const row = revealing ? this.rowOf(revealing.key) : null;
    if (revealing && row) {
      this.revealing = null;
      revealing.then(row);
    }
    this.remember();
  }

  onScroll = () => {
    const container = this.container;
    if (!container) return;
    if (this.held && this.placed !== null && Math.abs(container.scrollTop - this.placed) <= 1) return;
    this.held = false;
    this.scroll = container.scrollTop;
    this.pinned = distanceFromBottom(container) < PINNED_DISTANCE;
    this.remember();
    if (!this.fits()) this.redraw?.();
  };

  // Holds the row holding `element` where it is now until the user scrolls.
  keepInView = (element: Element | null) => {
    const { container, body } = this;
    if (!container || !body || !element) return;
    const index = Array.from(body.children).findIndex((child) => child.contains(element));
    const key = index < 0 ? undefined : this.offsets.keyAt(this.drawn.start + index);
    if (key === undefined) return;
    this.pinned = false;
    this.anchor = { key, offset: body.children[index].getBoundingClientRect().top - container.getBoundingClientRect().top };
    this.held = true;
    this.placed = container.scrollTop;
  };

  // Hands the row of `key` to `then` once it is drawn: at once when it is, else after the list
  // has jumped to show it in the middle.
  reveal = (key: string, then: (row: HTMLElement) => void) => {
    const row = this.rowOf(key);
    if (row) {
      then(row);
      return;
    }
    if (this.offsets.indexOf(key) === undefined || this.view <= 0) return;
    this.pinned = false;
    this.held = false;
    this.anchor = { key, offset: (this.view - this.offsets.heightOf(key)) / 2 };
    this.revealing = { key, then };
    this.redraw?.();
  };

  private reset() {
    this.pinned = true;
    this.anchor = null;
    this.held = false;
    this.revealing = null;
    this.offsets.clear();
  }

  private scrollTo(top: number) {
    const container = this.container!;
    container.scrollTop = top;
    this.placed = container.scrollTop;
  }

  // The part the user will see, in row coordinates (0 is the first row's top).
  private visible(): [number, number] {
    const last = this.offsets.count - 1;
    if (this.pinned) {
      const end = last < 0 ? 0 : this.offsets.bottom(last);
      return [end - this.view, end];
    }
    const index = this.anchor ? this.offsets.indexOf(this.anchor.key) : undefined;
    const top = this.anchor && index !== undefined ? this.offsets.top(index) - this.anchor.offset : this.scroll - this.bodyTop;
    return [top, top + this.view];
  }

  private spanAround(margin: number): RowSpan {
    const count = this.offsets.count;
    if (this.laidOut === false) return { start: 0, end: count };
    if (this.view <= 0) return { start: Math.max(0, count - FIRST_ROWS), end: count };
    const [top, bottom] = this.visible();
    return {
      start: Math.min(count, this.offsets.firstEndingBelow(top - margin)),
      end: Math.min(count, this.offsets.firstStartingAtOrBelow(bottom + margin)),
    };
  }

  // The drawn rows cover half a screen beyond each edge and reach no further than two.
  private fits(): boolean {
    if (this.view <= 0) return true;
    const near = this.spanAround(this.view / 2);
    const far = this.spanAround(this.view * 2);
    const { start, end } = this.drawn;
    return start <= near.start && end >= near.end && start >= far.start && end <= far.end;
  }

  private again() {
    if (this.redraws < REDRAWS_PER_PASS) {
      this.redraws += 1;
      this.redraw?.();
    } else if (!this.frame && typeof requestAnimationFrame === "function") {
      this.frame = requestAnimationFrame(() => {
        this.frame = 0;
        this.redraws = 0;
        this.redraw?.();
      });
    }
  }

  private remember() {
    if (this.held && this.anchor && this.offsets.indexOf(this.anchor.key) !== undefined) return;
    this.held = false;
    this.anchor = this.pinned ? null : this.takeAnchor();
  }

  // The first row still (partly) below the container's top.
  private takeAnchor(): Anchor | null {
    const index = this.offsets.firstEndingBelow(this.scroll - this.bodyTop);
    const key = this.offsets.keyAt(index);
    return key === undefined ? null : { key, offset: this.bodyTop + this.offsets.top(index) - this.scroll };
  }

  private rowOf(key: string): HTMLElement | null {
    const index = this.offsets.indexOf(key);
    if (index === undefined || index < this.drawn.start || index >= this.drawn.end || !this.body) return null;
    const row = this.body.children[index - this.drawn.start];
    return row instanceof HTMLElement ? row : null;
  }
}
