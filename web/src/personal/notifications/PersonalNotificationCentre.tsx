import { useEffect, useRef, useState } from "react";
import type { ReactNode } from "react";
import { createPortal } from "react-dom";

import { useLocale } from "../../shared/locale";
import type { LocaleContextValue } from "../../shared/locale";
import { text } from "../../shared/personalApi/fields";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import { focusIsLost } from "../../shared/ui/focusReturn";
import { useDismiss } from "../../shared/ui/useDismiss";
import type { ConversationSummary, JsonObject, NativePushRegistrationResult } from "../../shared/personalApi/records";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { CallOverlay } from "../calls/CallOverlay";
import { callModeOf } from "../calls/callRecords";
import { isCallScreenOpen, useAnyCallScreenOpen } from "../calls/openCallScreens";
import { IncomingCallPrompt } from "./IncomingCallPrompt";
import { failureText, isCallNotification, promptingCall } from "./notificationModel";
import { readableFailure } from "../../shared/transportFailure";
import type { PersonalNotification } from "./notificationModel";
import { usePendingCallClock, usePersonalNotifications } from "./usePersonalNotifications";
import { useUnreadReport } from "./useUnreadReport";

export interface PersonalNotificationCentreProps {
  userId?: string;
  open: boolean;
  // Where the panel is drawn (right after the bell); inline without one.
  panelHost?: HTMLElement | null;
  pushRegistration: NativePushRegistrationResult | null;
  onNavigate: (request: NavigationRequest) => void;
  onUnreadCountChange: (count: number) => void;
  onClose: () => void;
}

type Translate = LocaleContextValue["t"];

// The conversation a call accepted from the prompt opens in: the caller's side of the offer.
function conversationOfOffer(offer: JsonObject, t: Translate): ConversationSummary {
  const metadata = (offer.metadata ?? {}) as JsonObject;
  const initiator = (offer.initiator ?? {}) as JsonObject;
  return {
    id: text(metadata.conversationId),
    displayName: text(initiator.displayName) || text(initiator.pseudo) || t("Tavelo Kontakt", "Tavelo contact", "Contacto de Tavelo"),
    avatarUrl: text(initiator.avatarUrl),
    preview: t("Eingehender Anruf", "Incoming call", "Llamada entrante"),
    timestamp: t("Jetzt", "Now", "Ahora"),
    unread: 0,
    group: "Heute",
    presence: "online",
    muted: false,
    blocked: false,
    archived: false,
    producerId: text(initiator.id),
    producerPseudo: text(initiator.pseudo),
  };
}

// The native side answers "none" when it has no push provider; that names none.
function namesProvider(provider: string): boolean {
  const name = provider.trim().toLowerCase();
  return name !== "" && name !== "none";
}

function shortDateTime(item: PersonalNotification, languageTag: string): string {
  const value = item.eventTimestampUtc || item.insertTimestampUtc;
  const date = new Date(value);
  if (value === "" || Number.isNaN(date.getTime())) return "";
  return date.toLocaleString(languageTag, { dateStyle: "short", timeStyle: "short" });
}

export function PersonalNotificationCentre({
  userId,
  open,
  panelHost = null,
  pushRegistration,
  onNavigate,
  onUnreadCountChange,
  onClose,
}: PersonalNotificationCentreProps) {
  const { t, locale, languageTag } = useLocale();
  const api = usePersonalApi();
  const { items, error, setError, markRead, openItem, mounted } = usePersonalNotifications({
    api,
    receiverUserId: userId,
    locale,
    onNavigate,
  });
  const now = usePendingCallClock(items);
  const [postponed, setPostponed] = useState<ReadonlySet<string>>(() => new Set());
  const [busyOffer, setBusyOffer] = useState<string | null>(null);
  const [accepted, setAccepted] = useState<JsonObject | null>(null);
  useUnreadReport(items, onUnreadCountChange);
  const panel = useDismiss<HTMLElement>(open, onClose);
  // After the dismissal above has noted the bell as the place to return to.
  useEffect(() => {
    if (open) panel.current?.focus();
  }, [open, panel, panelHost]);

  // "✓" goes once its entry is read: focus moves to that entry, else to the panel.
  const markedFrom = useRef<string | null>(null);
  useEffect(() => {
    const id = markedFrom.current;
    if (id === null || items.some((item) => item.notificationId === id && !item.isRead)) return;
    markedFrom.current = null;
    if (!focusIsLost()) return;
    const entry = Array.from(panel.current?.querySelectorAll<HTMLElement>("[data-notification-id]") ?? []).find(
      (element) => element.dataset.notificationId === id,
    );
    (entry?.querySelector<HTMLElement>(".notification-open-button") ?? panel.current)?.focus();
  }, [items, panel]);

  // The prompt waits behind any open call screen, and an offer opened elsewhere meanwhile is
  // answered by its own screen.
  const callOpen = useAnyCallScreenOpen();
  const prompt = accepted || callOpen ? null : promptingCall(items, postponed, now);

  const markOne = (item: PersonalNotification) => {
    markRead(item.notificationId).catch((failure: unknown) => {
      if (mounted.current) setError(failureText(failure));
    });
  };

  const answer = async (item: PersonalNotification, action: "accept" | "decline") => {
    setBusyOffer(item.offerId);
    setError("");
    try {
      if (action === "accept") {
        const offer = await api.getCallOffer(item.offerId);
        const offerId = text(offer.offerId) || item.offerId;
        if (isCallScreenOpen(offerId)) return;
        const updated = await api.updateCall(offerId, "accept");
        // The caller waits in the accepted call: it opens whatever the read mark does.
        if (mounted.current && !isCallScreenOpen(offerId)) setAccepted(updated);
        markOne(item);
      } else {
        await api.updateCall(item.offerId, "decline");
        await markRead(item.notificationId);
      }
    } catch (failure) {
      if (mounted.current) setError(failureText(failure));
    } finally {
      if (mounted.current) setBusyOffer(null);
    }
  };

  const title = t("Benachrichtigungen", "Notifications", "Notificaciones");
  const placed = (content: ReactNode) => (panelHost ? createPortal(content, panelHost) : content);
  return (
    <>
      {open ? placed(
        <aside ref={panel} className="notification-popover" aria-label={title}>
          <header className="notification-popover__header">
            <h2>{title}</h2>
            <button
              type="button"
              className="ghost-button"
              aria-label={t("Benachrichtigungen schließen", "Close notifications", "Cerrar notificaciones")}
              onClick={onClose}
            >
              ×
            </button>
          </header>
          {pushRegistration ? (
            <div className="native-push-status" data-status={pushRegistration.status}>
              <strong>
                {pushRegistration.status === "registered"
                  ? t("Hintergrund-Push aktiv", "Background push active", "Push en segundo plano activo")
                  : t("Hintergrund-Push nicht aktiv", "Background push inactive", "Push en segundo plano inactivo")}
              </strong>
              <span>{readableFailure(pushRegistration.message, t)}</span>
              {namesProvider(pushRegistration.provider) ? (
                <span className="muted">{`${pushRegistration.platform} · ${pushRegistration.provider.toUpperCase()}`}</span>
              ) : null}
            </div>
          ) : null}
          {error ? <p className="inline-error">{readableFailure(error, t)}</p> : null}
          {items.length === 0 ? (
            <p className="notification-empty">
              {t("Keine neuen Benachrichtigungen.", "No new notifications.", "No hay notificaciones nuevas.")}
            </p>
          ) : (
            <div className="notification-list">
              {items.map((item) => {
                const itemTitle = item.title || t("Tavelo", "Tavelo", "Tavelo");
                return (
                  <article key={item.notificationId} data-notification-id={item.notificationId} data-unread={String(!item.isRead)}>
                    <span className="notification-icon" aria-hidden="true">
                      {isCallNotification(item) ? "📞" : "🔔"}
                    </span>
                    <button type="button" className="notification-open-button" onClick={() => void openItem(item)}>
                      <strong>{itemTitle}</strong>
                      <span>{item.body}</span>
                      <time>{shortDateTime(item, languageTag)}</time>
                    </button>
                    {item.isRead ? null : (
                      <button
                        type="button"
                        className="notification-mark-read"
                        aria-label={t(
                          `${itemTitle} als gelesen markieren`,
                          `Mark ${itemTitle} as read`,
                          `Marcar ${itemTitle} como leída`,
                        )}
                        onClick={() => {
                          markedFrom.current = item.notificationId;
                          markOne(item);
                        }}
                      >
                        ✓
                      </button>
                    )}
                  </article>
                );
              })}
            </div>
          )}
        </aside>,
      ) : null}
      {prompt ? (
        <IncomingCallPrompt
          notification={prompt}
          busy={busyOffer === prompt.offerId}
          error={readableFailure(error, t)}
          onAccept={() => void answer(prompt, "accept")}
          onDecline={() => void answer(prompt, "decline")}
          onLater={() => setPostponed((set) => new Set(set).add(prompt.offerId))}
        />
      ) : null}
      {accepted ? (
        <CallOverlay
          conversation={conversationOfOffer(accepted, t)}
          mode={callModeOf(accepted.mode)}
          existingOffer={accepted}
          onClose={() => setAccepted(null)}
        />
      ) : null}
    </>
  );
}
