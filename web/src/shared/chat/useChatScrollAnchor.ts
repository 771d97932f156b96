import { useCallback, useLayoutEffect, useRef, useState } from "react";
import { useRowResizes } from "./useRowResizes";

// Less than this below the visible part counts as showing the bottom.
export const PINNED_DISTANCE = 80;

interface Anchor {
  element: Element;
  offset: number;
}

export function distanceFromBottom(container: HTMLElement): number {
  return container.scrollHeight - container.scrollTop - container.clientHeight;
}

function anchorCandidates(container: HTMLElement): Element[] {
  const marked = Array.from(container.querySelectorAll("article, [data-message-id]"));
  return marked.length > 0 ? marked : Array.from(container.children);
}

// The first entry still (partly) below the container's top, with its distance from that top.
// Entries lie one below the other, so halving finds it in a few measurements, not one per entry.
function takeAnchor(container: HTMLElement): Anchor | null {
  const top = container.getBoundingClientRect().top;
  const candidates = anchorCandidates(container);
  let low = 0;
  let high = candidates.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (candidates[middle].getBoundingClientRect().bottom > top) high = middle;
    else low = middle + 1;
  }
  const element = candidates[low];
  return element ? { element, offset: element.getBoundingClientRect().top - top } : null;
}

export interface ChatScrollAnchor {
  scrollRef: (element: HTMLElement | null) => void;
  onScroll: () => void;
  // Holds this entry where it is now until the user scrolls: the one they acted on stays in view
  // while it or the list around it is refreshed.
  keepInView: (element: Element | null) => void;
}

// Keeps a message list at its bottom while the user is there and keeps the message in view
// steady while the user reads further up, whatever loads or resizes around it. `key` names the
// conversation (or a scroll request); a new key starts again at the bottom.
export function useChatScrollAnchor(key: unknown): ChatScrollAnchor {
  const [container, setContainer] = useState<HTMLElement | null>(null);
  const pinned = useRef(true);
  const anchor = useRef<Anchor | null>(null);
  const held = useRef(false);
  // The position this hook scrolled to last: its own scroll events are not the user's.
  const placed = useRef<number | null>(null);

  const remember = useCallback((element: HTMLElement) => {
    if (held.current && anchor.current && element.contains(anchor.current.element)) return;
    held.current = false;
    anchor.current = pinned.current ? null : takeAnchor(element);
  }, []);

  const scrollTo = (element: HTMLElement, top: number) => {
    element.scrollTop = top;
    placed.current = element.scrollTop;
  };

  const settle = useCallback(() => {
    if (!container || container.clientHeight <= 0) return;
    if (pinned.current) {
      if (distanceFromBottom(container) > 1) scrollTo(container, container.scrollHeight);
    } else if (anchor.current && container.contains(anchor.current.element)) {
      const top = container.getBoundingClientRect().top;
      const drift = anchor.current.element.getBoundingClientRect().top - top - anchor.current.offset;
      if (Math.abs(drift) > 1) scrollTo(container, container.scrollTop + drift);
    }
    remember(container);
  }, [container, remember]);

  useLayoutEffect(() => {
    pinned.current = true;
    anchor.current = null;
    held.current = false;
  }, [container, key]);

  // After every render.
  useLayoutEffect(() => {
    settle();
  });

  useRowResizes(container, settle);

  const onScroll = useCallback(() => {
    if (!container) return;
    if (held.current && placed.current !== null && Math.abs(container.scrollTop - placed.current) <= 1) return;
    held.current = false;
    pinned.current = distanceFromBottom(container) < PINNED_DISTANCE;
    remember(container);
  }, [container, remember]);

  const keepInView = useCallback(
    (element: Element | null) => {
      if (!container || !element || !container.contains(element)) return;
      pinned.current = false;
      anchor.current = { element, offset: element.getBoundingClientRect().top - container.getBoundingClientRect().top };
      held.current = true;
      placed.current = container.scrollTop;
    },
    [container],
  );

  return { scrollRef: setContainer, onScroll, keepInView };
}
