// The user's typing and presence in the open conversation, reported to the service, and the
// peer's typing as the realtime events tell it.
import { useEffect, useRef, useState } from "react";
import { invokeCommand } from "../../shared/bridge";
import { intervalWhileShown } from "../../shared/intervalWhileShown";
import { isRealtimeId, subscribePersonalEvents } from "./personalEvents";

const TICK_MS = 1_000;
const TYPING_WINDOW_MS = 3_000;
const TYPING_REPEAT_MS = 3_000;
const PRESENCE_REPEAT_MS = 30_000;
const PEER_TYPING_MS = 5_000;
// Intervals on the monotonic clock: a step of the wall clock neither holds a typing report up
// nor stops the presence reports.
const monotonic = () => performance.now();

type Activity = "typing.started" | "typing.stopped" | "presence.changed";

// Failures are ignored: the next tick reports again.
function report(conversationId: string, activity: Activity) {
  invokeCommand("tavelo_api_request", {
    request: {
      path: `/api/mobile/messenger/conversations/${encodeURIComponent(conversationId)}/realtime-activity`,
      method: "POST",
      body: { activity },
    },
  }).catch(() => {});
}

export function useConversationActivity(enabled: boolean, conversationId: string, draft: string): boolean {
  // `changedAt` is null until the draft changes.
  const draftState = useRef<{ text: string; changedAt: number | null }>({ text: draft, changedAt: null });
  if (draftState.current.text !== draft) draftState.current = { text: draft, changedAt: monotonic() };
  const [peerTyping, setPeerTyping] = useState(false);

  useEffect(() => {
    if (!enabled || !isRealtimeId(conversationId)) return undefined;
    draftState.current = { text: draftState.current.text, changedAt: null };
    let typingReported = false;
    let lastTypingAt = -Infinity;
    let lastPresenceAt = -Infinity;
    const tick = () => {
      const now = monotonic();
      const active = document.visibilityState === "visible" && document.hasFocus() && navigator.onLine;
      const { text, changedAt } = draftState.current;
      const typing = active && text.trim() !== "" && changedAt !== null && now - changedAt < TYPING_WINDOW_MS;
      if (typing && now - lastTypingAt >= TYPING_REPEAT_MS) {
        report(conversationId, "typing.started");
        lastTypingAt = now;
        typingReported = true;
      } else if (!typing && typingReported) {
        report(conversationId, "typing.stopped");
        typingReported = false;
        lastTypingAt = -Infinity;
      }
      if (active && now - lastPresenceAt >= PRESENCE_REPEAT_MS) {
        report(conversationId, "presence.changed");
        lastPresenceAt = now;
      }
    };
    tick();
    // A tick of an unfocused or hidden window reports nothing; the blur and visibility ticks
    // below report what ends there.
    const stopTicks = intervalWhileShown(tick, TICK_MS, { needsFocus: true });
    document.addEventListener("visibilitychange", tick);
    window.addEventListener("blur", tick);
    return () => {
      stopTicks();
      document.removeEventListener("visibilitychange", tick);
      window.removeEventListener("blur", tick);
      if (typingReported) report(conversationId, "typing.stopped");
    };
  }, [enabled, conversationId]);

  useEffect(() => {
    setPeerTyping(false);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const unsubscribe = subscribePersonalEvents((event) => {
      if (!event) {
        clearTimeout(timer);
        setPeerTyping(false);
        return;
      }
      if (event.conversationId !== conversationId || !event.type.startsWith("personal.typing.")) return;
      setPeerTyping(event.type === "personal.typing.started");
      clearTimeout(timer);
      timer = setTimeout(() => setPeerTyping(false), PEER_TYPING_MS);
    });
    return () => {
      unsubscribe();
      clearTimeout(timer);
    };
  }, [conversationId]);

  return peerTyping;
}
