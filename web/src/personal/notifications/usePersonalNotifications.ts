import { useCallback, useEffect, useReducer, useRef, useState } from "react";

import { SingleFlight } from "../../shared/async/singleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { intervalWhileShown } from "../../shared/intervalWhileShown";
import { keepUnchanged } from "../../shared/keepUnchanged";
import { useLocale } from "../../shared/locale";
import { navigationFromPushEvent, parseDeepLink } from "../../shared/navigation/parseDeepLink";
import { newUuid, timestampOf } from "../../shared/personalApi/fields";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { failureText, isCallNotification, isPendingCall, readNotifications } from "./notificationModel";
import type { PersonalNotification } from "./notificationModel";

const POLL_MS = 5_000;
const RECEIVER_REPORT_MS = 20_000;
const NATIVE_DRAIN_MS = 2_000;

export interface PersonalNotificationsOptions {
  api: PersonalApiClient;
  receiverUserId?: string;
  locale: string;
  onNavigate: (request: NavigationRequest) => void;
}

// The list kept fresh, desktop notifications for new items while hidden, the call-receiver
// presence and the drain of notification clicks the native side collected.
export function usePersonalNotifications({ api, receiverUserId, locale, onNavigate }: PersonalNotificationsOptions) {
  const [items, setItems] = useState<PersonalNotification[]>([]);
  const [error, setError] = useState("");
  const mounted = useRef(true);
  const seen = useRef(new Set<string>());
  // The desktop notifications of calls, by their item, until the offer stops ringing.
  const ringing = useRef(new Map<string, Notification>());
  const loadedOnce = useRef(false);
  const navigate = useRef(onNavigate);
  navigate.current = onNavigate;
  const { t } = useLocale();
  const fallbacks = useRef({ title: "Tavelo", body: "" });
  fallbacks.current = {
    title: t("Tavelo", "Tavelo", "Tavelo"),
    body: t("Du hast eine neue Benachrichtigung.", "You have a new notification.", "Tienes una notificación nueva."),
  };
  // One call-receiver presence per receiver and language.
  const presenceScope = useTaskScope([receiverUserId ?? null, locale]);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const markRead = useCallback(
    async (notificationId: string) => {
      await api.markNotificationRead(notificationId);
      if (!mounted.current) return;
      setItems((list) => list.map((item) => (item.notificationId === notificationId ? { ...item, isRead: true } : item)));
    },
    [api],
  );

  // Opening a notification: read first, then where its link leads.
  const openItem = useCallback(
    async (item: PersonalNotification) => {
      try {
        if (!item.isRead) await markRead(item.notificationId);
      } catch (failure) {
        if (mounted.current) setError(failureText(failure));
        return;
      }
      const request = parseDeepLink(item.deepLink, {
        conversationId: item.conversationId || undefined,
        messageId: item.messageId || undefined,
        offerId: item.offerId || undefined,
      });
      if (request && mounted.current) navigate.current(request);
    },
    [markRead],
  );

  const load = useCallback(async () => {
    const list = readNotifications(await api.listNotifications());
    if (!mounted.current) return;
    const fresh = list.filter((item) => !item.isRead && !seen.current.has(item.notificationId));
    // The permission is asked last: each read is a round trip to the engine's browser side.
    const announce =
      fresh.length > 0 &&
      loadedOnce.current &&
      document.visibilityState !== "visible" &&
      typeof Notification !== "undefined" &&
      Notification.permission === "granted";
    if (announce) {
      for (const item of fresh) {
        const notice = new Notification(item.title || fallbacks.current.title, { body: item.body || fallbacks.current.body });
        // The window comes forward with the click: a waiting call has its prompt there, anything
        // else opens as its entry does.
        notice.onclick = () => {
          if (!isPendingCall(item, Date.now())) void openItem(item);
        };
        if (isCallNotification(item) && item.offerId !== "") ringing.current.set(item.notificationId, notice);
      }
    }
    for (const item of list) seen.current.add(item.notificationId);
    loadedOnce.current = true;
    // An unchanged poll keeps the list it had, so nothing below renders again.
    setItems((current) => keepUnchanged(current, list));
    setError("");
  }, [api, openItem]);

  // A call's notification leaves the desktop once its offer stops ringing, whatever ended it:
  // answered or declined here (the item is read), ended by the caller, or rung out.
  useEffect(() => {
    const withdraw = () => {
      const now = Date.now();
      for (const [id, notice] of ringing.current) {
        const item = items.find((entry) => entry.notificationId === id);
        if (item && isPendingCall(item, now)) continue;
        notice.close();
        ringing.current.delete(id);
      }
    };
    withdraw();
    const expiries = items
      .filter((item) => ringing.current.has(item.notificationId))
      .map((item) => timestampOf(item.callExpiresAtUtc))
      .filter((expiry): expiry is number => expiry !== null);
    if (expiries.length === 0) return undefined;
    const timer = setTimeout(withdraw, Math.max(0, Math.min(...expiries) - Date.now()));
    return () => clearTimeout(timer);
  }, [items]);

  // Signed out or gone: no call of this list rings on the desktop any more.
  useEffect(
    () => () => {
      for (const notice of ringing.current.values()) notice.close();
      ringing.current.clear();
    },
    [],
  );

  // One presence per receiver and language; a cycle loads the list and reports the receiver.
  useEffect(() => {
    const presence = { sessionId: newUuid(), sequence: 0, lastReport: null as number | null };
    // One cycle at once; a tick while one runs is skipped.
    const cycles = new SingleFlight();
    const cycle = () =>
      cycles.start("cycle", async () => {
        const run = presenceScope.begin();
        try {
          await load();
          // The presence may have ended meanwhile; its final report said inactive.
          if (!run.isCurrent()) return;
          // On the monotonic clock: a wall clock stepped back holds no report up.
          if (receiverUserId && (presence.lastReport === null || performance.now() - presence.lastReport >= RECEIVER_REPORT_MS)) {
            presence.lastReport = performance.now();
            presence.sequence += 1;
            await api.reportCallReceiver(presence.sessionId, presence.sequence, true);
          }
        } catch (failure) {
          if (run.isCurrent()) setError(failureText(failure));
        } finally {
          run.finish();
        }
      });
    void cycle();
    const timer = setInterval(() => void cycle(), POLL_MS);
    return () => {
      clearInterval(timer);
      if (receiverUserId) {
        presence.sequence += 1;
        api.reportCallReceiver(presence.sessionId, presence.sequence, false).catch(() => {});
      }
    };
  }, [api, load, presenceScope, receiverUserId, locale]);

  // A click on a notification shows the window, so a hidden window keeps no drain timer and
  // drains at once when it is shown again.
  useEffect(() => {
    const drain = () => {
      void (async () => {
        try {
          const events = await api.takeNativePushEvents();
          if (!mounted.current || !Array.isArray(events)) return;
          for (const event of events) {
            const request = navigationFromPushEvent(event);
            if (request) navigate.current(request);
          }
          if (events.length > 0) await load();
        } catch {
          // A missed drain is taken up by the next one.
        }
      })();
    };
    const drainWhenShown = () => {
      if (document.visibilityState !== "hidden") drain();
    };
    const stopTimer = intervalWhileShown(drain, NATIVE_DRAIN_MS);
    document.addEventListener("visibilitychange", drainWhenShown);
    return () => {
      stopTimer();
      document.removeEventListener("visibilitychange", drainWhenShown);
    };
  }, [api, load]);

  return { items, error, setError, markRead, openItem, mounted };
}

// The clock the pending-call rule reads: the time of each render, with a render every second
// while a call is pending. Time alone can only end a pending call, never start one, so nothing
// ticks otherwise and an idle window does not render the centre every second.
export function usePendingCallClock(items: PersonalNotification[]): number {
  const now = Date.now();
  const pending = items.some((item) => isPendingCall(item, now));
  const [, tick] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    if (!pending) return undefined;
    const timer = setInterval(tick, 1_000);
    return () => clearInterval(timer);
  }, [pending]);
  return now;
}
