// The personal realtime connection of the chat view: runs while enabled and a user is signed in,
// restarts when either changes.
import { useEffect } from "react";
import { invokeCommand } from "../../shared/bridge";
import { connectRealtime } from "../../shared/realtime/connectRealtime";
import { dispatchPersonalEvent, parsePersonalEvent } from "./personalEvents";
import { expiresInBounds, type RealtimeSession } from "../../shared/realtime/realtimeSession";
import { serviceNow } from "../../shared/serviceClock";

const PERSONAL_USERNAME = /^tvp-[0-9a-z]+-[0-9a-f]{32}$/;

export const isPersonalSession = (session: RealtimeSession, now = serviceNow()) =>
  PERSONAL_USERNAME.test(session.username) && expiresInBounds(session.expiresAtUtc, now);

// Called straight through the bridge, so the sync status does not count it.
export const loadPersonalRealtimeSession = () =>
  invokeCommand("tavelo_api_request", {
    request: { path: "/api/mobile/messenger/realtime-session", method: "POST", body: {} },
  });

export function usePersonalRealtime(enabled: boolean, userId: string): void {
  useEffect(() => {
    if (!enabled || userId === "") return undefined;
    return connectRealtime({
      loadSession: loadPersonalRealtimeSession,
      validateSession: (session) => isPersonalSession(session),
      parse: parsePersonalEvent,
      dispatch: dispatchPersonalEvent,
      reconcile: () => dispatchPersonalEvent(undefined),
    });
  }, [enabled, userId]);
}
