import { useCallback, useEffect, useRef, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import type { LocaleContextValue } from "../../shared/locale";
import { text } from "../../shared/personalApi/fields";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary, JsonObject } from "../../shared/personalApi/records";
import { transportFailureSentence } from "../../shared/transportFailure";
import { ModalDialog } from "../../shared/ui/ModalDialog";
import { readRuntimeConfig } from "./callRecords";
import type { CallMode, CallRuntimeConfig } from "./callRecords";
import { OneToOneCallSession } from "./OneToOneCallSession";
import { useOpenCallScreen } from "./openCallScreens";
import type { OneToOneCallSessionProps } from "./OneToOneCallSession";

export interface CallOverlayProps {
  conversation: Pick<ConversationSummary, "id" | "displayName" | "producerId" | "producerPseudo" | "counterpartId"> &
    Partial<ConversationSummary>;
  mode: CallMode;
  existingOffer?: JsonObject;
  delegatedProducerId?: string;
  onClose: () => void;
  // For tests: passed to the call component.
  sessionOptions?: OneToOneCallSessionProps["controllerOptions"];
}

const CLOSED_OFFER_STATES = new Set(["ended", "rejected", "timeout", "failed"]);

// A transport failure as its cause; any other native error text as it arrives; an error
// object as its name and message.
function failureText(failure: unknown, t: LocaleContextValue["t"]): string {
  const cause = transportFailureSentence(errorText(failure), t);
  if (cause !== null) return cause;
  return failure instanceof Error ? `${failure.name}: ${failure.message}` : String(failure);
}

export function CallOverlay({ conversation, mode, existingOffer, delegatedProducerId, onClose, sessionOptions }: CallOverlayProps) {
  const { t } = useLocale();
  const api = usePersonalApi();
  const [runtime, setRuntime] = useState<CallRuntimeConfig | null>(null);
  // Kept as it came, so it shows in the language of the moment.
  const [failure, setFailure] = useState<{ cause: unknown } | null>(null);
  const offer = useRef<JsonObject | null>(existingOffer ?? null);
  const existingOfferId = existingOffer ? text(existingOffer.offerId) : "";
  useOpenCallScreen(existingOfferId);
  // The flow runs again only for another conversation, profile, offer or mode.
  const scope = useTaskScope([conversation.id, delegatedProducerId, existingOfferId, mode]);
  const ended = useRef(new Set<string>());

  // Best effort and once per offer, whether closing, leaving or a stale flow asks for it.
  const endOffer = useCallback(
    (held: JsonObject | null) => {
      const offerId = held ? text(held.offerId) : "";
      if (!held || ended.current.has(offerId) || CLOSED_OFFER_STATES.has(text(held.state).toLowerCase())) return;
      ended.current.add(offerId);
      api.updateCall(offerId, "end", delegatedProducerId).catch(() => {});
    },
    [api, delegatedProducerId],
  );
  const endRef = useRef(endOffer);
  endRef.current = endOffer;

  // The overlay gone without "Anruf schließen" (leaving chats, signing out) ends its call too.
  // Checked a task later: a remount at once (StrictMode) keeps it.
  const live = useRef(false);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      setTimeout(() => {
        if (!live.current) endRef.current(offer.current);
      }, 0);
    };
  }, []);

  useEffect(() => {
    const run = scope.begin();
    setRuntime(null);
    setFailure(null);
    void (async () => {
      let started: JsonObject | null = null;
      try {
        started =
          existingOffer ??
          (await api.startCall({ conversation: conversation as ConversationSummary, mode, delegatedProducerId }));
        if (!run.isCurrent()) return;
        offer.current = started;
        const config = await api.getCallRuntime(text(started.offerId), delegatedProducerId);
        if (run.isCurrent()) setRuntime(readRuntimeConfig(config));
      } catch (error) {
        if (run.isCurrent()) setFailure({ cause: error });
      } finally {
        run.finish();
        // The overlay closed or moved on while the offer was made or its runtime loaded: it
        // would ring on for nobody.
        if (!run.isCurrent() && !existingOffer) endRef.current(started);
      }
    })();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, conversation.id, delegatedProducerId, existingOfferId, mode, api]);

  const onOfferAction = useCallback(
    async (action: string) => {
      const held = offer.current;
      if (!held) return undefined;
      const updated = await api.updateCall(text(held.offerId), action, delegatedProducerId);
      offer.current = updated;
      return updated;
    },
    [api, delegatedProducerId],
  );

  const close = () => {
    endOffer(offer.current);
    onClose();
  };
  // Escape never ends a running call for both sides: it leads to the button that does.
  const closeButton = useRef<HTMLButtonElement>(null);
  const escape = () => {
    if (runtime) closeButton.current?.focus();
    else close();
  };

  const label = t(`Anruf mit ${conversation.displayName}`, `Call with ${conversation.displayName}`, `Llamada con ${conversation.displayName}`);
  return (
    // It covers the whole window and its first control ends the call: focus goes to the overlay
    // itself, and stays inside it.
    <ModalDialog unasked className="call-overlay" aria-label={label} onEscape={escape}>
      <div className="call-overlay__panel">
        <header className="call-overlay__header">
          <span>{mode === "audio-video" ? t("Videoanruf", "Video call", "Videollamada") : t("Audioanruf", "Audio call", "Llamada de audio")}</span>
          <strong>{conversation.displayName}</strong>
          <button
            ref={closeButton}
            type="button"
            className="ghost-button"
            aria-label={t("Anruf schließen", "Close call", "Cerrar llamada")}
            onClick={close}
          >
            ×
          </button>
        </header>
        {runtime ? (
          <OneToOneCallSession config={runtime} onOfferAction={onOfferAction} controllerOptions={sessionOptions} />
        ) : (
          <div className="call-overlay__state">
            {failure ? (
              <>
                <h3>{t("Anruf konnte nicht gestartet werden", "Call could not be started", "No se pudo iniciar la llamada")}</h3>
                <p className="inline-error">{failureText(failure.cause, t)}</p>
                <button type="button" className="secondary-button" onClick={close}>
                  {t("Schließen", "Close", "Cerrar")}
                </button>
              </>
            ) : (
              <>
                <span className="spinner" aria-hidden="true" />
                <p>{t("Anruf wird vorbereitet …", "Preparing call…", "Preparando la llamada…")}</p>
                <p className="muted">
                  {t(
                    "Call-Control und Medienverbindung werden sicher eingerichtet.",
                    "Call control and media connection are being established securely.",
                    "El control de llamada y la conexión multimedia se están configurando de forma segura.",
                  )}
                </p>
              </>
            )}
          </div>
        )}
      </div>
    </ModalDialog>
  );
}
