import { useEffect } from "react";

// Calls `onResize` whenever the list or one of its rows, those added later included, changes
// size: a picture that loads or a row that grows moves what the reader sees.
export function useRowResizes(container: HTMLElement | null, onResize: () => void) {
  useEffect(() => {
    if (!container || typeof ResizeObserver === "undefined") return undefined;
    const observer = new ResizeObserver(() => onResize());
    observer.observe(container);
    for (const child of Array.from(container.children)) observer.observe(child);
    const children = new MutationObserver((records) => {
      for (const record of records) {
        for (const node of Array.from(record.addedNodes)) if (node instanceof Element) observer.observe(node);
      }
    });
    children.observe(container, { childList: true });
    return () => {
      observer.disconnect();
      children.disconnect();
    };
  }, [container, onResize]);
}
