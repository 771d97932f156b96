import { vi } from "vitest";

// A stand-in layout for one scrolling list, for jsdom, which lays nothing out: the container
// shows `view` px and stacks its children from the top without gaps; the rows' element holds
// the rows (its children) between the paddings of its style. Heights come from `heightOf`.
export interface ListLayout {
  scrollTop: () => number;
  // Scrolls as the user does: moves the list and sends the scroll event.
  scrollTo: (top: number) => void;
  topOf: (row: Element) => number;
  bottomGap: () => number;
}

export function installListLayout(options: {
  container: string;
  rows: string;
  view: number;
  heightOf: (element: Element) => number;
}): ListLayout {
  const { view, heightOf } = options;
  let scrollTop = 0;
  const container = () => document.querySelector<HTMLElement>(options.container);
  const isRows = (element: Element) => element.matches(options.rows);
  const pad = (element: Element, side: "paddingTop" | "paddingBottom") => parseFloat((element as HTMLElement).style[side]) || 0;
  const sum = (elements: Element[], height: (element: Element) => number) => elements.reduce((total, element) => total + height(element), 0);
  const outerHeight = (element: Element): number =>
    isRows(element) ? pad(element, "paddingTop") + sum(Array.from(element.children), heightOf) + pad(element, "paddingBottom") : heightOf(element);
  const contentHeight = () => {
    const list = container();
    return list ? sum(Array.from(list.children), outerHeight) : 0;
  };
  const clamp = (top: number) => Math.max(0, Math.min(top, contentHeight() - view));
  const box = (top: number, height: number) => ({ top, bottom: top + height, height }) as DOMRect;
  const topWithin = (element: Element): number | null => {
    const list = container();
    const parent = element.parentElement;
    if (!list || !parent) return null;
    const before = (siblings: Element[], height: (e: Element) => number) => sum(siblings.slice(0, siblings.indexOf(element)), height);
    if (parent === list) return before(Array.from(list.children), outerHeight);
    if (isRows(parent) && parent.parentElement === list) {
      const rowsTop = topWithin(parent);
      return rowsTop === null ? null : rowsTop + pad(parent, "paddingTop") + before(Array.from(parent.children), heightOf);
    }
    return null;
  };

  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this === container() ? view : 0;
  });
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this === container() ? contentHeight() : 0;
  });
  vi.spyOn(Element.prototype, "scrollTop", "get").mockImplementation(() => scrollTop);
  vi.spyOn(Element.prototype, "scrollTop", "set").mockImplementation((value: number) => {
    scrollTop = clamp(value);
  });
  vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function (this: Element) {
    if (this === container()) return box(0, view);
    const top = topWithin(this);
    return top === null ? box(0, 0) : box(top - scrollTop, outerHeight(this));
  });

  return {
    scrollTop: () => scrollTop,
    scrollTo: (top) => {
      scrollTop = clamp(top);
      container()?.dispatchEvent(new Event("scroll"));
    },
    topOf: (row) => row.getBoundingClientRect().top,
    bottomGap: () => contentHeight() - scrollTop - view,
  };
}
