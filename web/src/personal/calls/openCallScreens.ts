import { useLayoutEffect, useSyncExternalStore } from "react";

// Every call screen that is open, with the offer it carries ("" until it has one). The
// incoming-call prompt and the call links read it, so one offer opens one call screen
// whichever way the user takes.
const screens = new Set<{ offerId: string }>();
const listeners = new Set<() => void>();
let openOffers: readonly string[] = [];

function publish() {
  openOffers = [...screens].map((screen) => screen.offerId);
  for (const listener of listeners) listener();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

// Called by a call screen: it counts as open while it is mounted. Counted in the commit that
// shows it, so the readers' answer (the prompt leaving) comes in that same update, before the
// page is drawn, not a frame later with the prompt still beside the screen.
export function useOpenCallScreen(offerId: string): void {
  useLayoutEffect(() => {
    const screen = { offerId };
    screens.add(screen);
    publish();
    return () => {
      screens.delete(screen);
      publish();
    };
  }, [offerId]);
}

// Whether any call screen is open; renders again when that changes.
export function useAnyCallScreenOpen(): boolean {
  return useSyncExternalStore(subscribe, () => openOffers.length > 0);
}

// Read when an answer arrives: a screen may have opened for the offer meanwhile.
export function isCallScreenOpen(offerId: string): boolean {
  return offerId !== "" && openOffers.includes(offerId);
}
