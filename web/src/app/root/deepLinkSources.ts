// The root's two live sources of links: the OS (links the program was opened with and links
// that reach the running program) and the local automation interface.
import { useEffect, useRef } from "react";

import { nativeBridge } from "../../shared/bridge";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { parseDeepLink } from "../../shared/navigation/parseDeepLink";

export const DEEP_LINK_CURRENT_COMMAND = "plugin:deep-link|get_current";
export const DEEP_LINK_NEW_URL_EVENT = "deep-link://new-url";
export const AUTOMATION_NAVIGATION_EVENT = "tavelo-automation-navigation";

type Navigate = (request: NavigationRequest) => void;

// A list of link texts, or none; anything else from the facility is ignored.
function linkTexts(payload: unknown): string[] {
  if (typeof payload === "string") return [payload];
  if (!Array.isArray(payload)) return [];
  return payload.filter((item): item is string => typeof item === "string");
}

// The latest navigate function without resubscribing (and re-reading the current links) when
// the root hands a new one.
function useLatest(onNavigate: Navigate) {
  const latest = useRef(onNavigate);
  useEffect(() => {
    latest.current = onNavigate;
  });
  return latest;
}

// While `active` (signed in): applies the current links once per activation, then every new one.
export function useOsDeepLinks(active: boolean, onNavigate: Navigate): void {
  const navigate = useLatest(onNavigate);
  useEffect(() => {
    const native = nativeBridge();
    if (!active || !native) return undefined;
    let live = true;
    const apply = (payload: unknown) => {
      if (!live) return;
      for (const text of linkTexts(payload)) {
        const request = parseDeepLink(text);
        if (request) navigate.current(request);
      }
    };
    let stop = () => {};
    try {
      stop = native.listen(DEEP_LINK_NEW_URL_EVENT, apply);
      native.invoke<unknown>(DEEP_LINK_CURRENT_COMMAND).then(apply, () => {});
    } catch {
      // A facility that cannot be reached delivers no links.
    }
    return () => {
      live = false;
      stop();
    };
  }, [active, navigate]);
}

// While `active`: automation may only open workspace targets.
export function useAutomationNavigation(active: boolean, onNavigate: Navigate): void {
  const navigate = useLatest(onNavigate);
  useEffect(() => {
    const native = nativeBridge();
    if (!active || !native) return undefined;
    let live = true;
    let stop = () => {};
    try {
      stop = native.listen<unknown>(AUTOMATION_NAVIGATION_EVENT, (payload) => {
        if (!live || typeof payload !== "object" || payload === null) return;
        const link = (payload as { deepLink?: unknown }).deepLink;
        const request = typeof link === "string" ? parseDeepLink(link) : null;
        if (request?.section === "workspaces") navigate.current(request);
      });
    } catch {
      // Nothing to listen to.
    }
    return () => {
      live = false;
      stop();
    };
  }, [active, navigate]);
}
