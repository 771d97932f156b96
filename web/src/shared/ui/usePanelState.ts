import { useEffect, useState } from "react";

const NARROW_WINDOW = "(max-width: 900px)";

// Open flag of a collapsible side panel. It closes whenever the window becomes narrow, so a
// panel opened in a wide window does not stay over a narrow one; widening does not reopen it.
export function usePanelState(): [boolean, (open: boolean | ((open: boolean) => boolean)) => void] {
  const [open, setOpen] = useState(false);

  useEffect(() => {
    if (typeof window.matchMedia !== "function") return undefined;
    const query = window.matchMedia(NARROW_WINDOW);
    const onChange = (event: MediaQueryListEvent) => {
      if (event.matches) setOpen(false);
    };
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);

  return [open, setOpen];
}
