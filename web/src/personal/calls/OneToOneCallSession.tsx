import { useEffect, useRef, useState, useSyncExternalStore } from "react";

import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";

import { CallController, initialView } from "./callController";
import type { CallControllerOptions } from "./callController";
import type { CallRuntimeConfig, JsonObject } from "./callRecords";
import { callScreenModel } from "./callScreenModel";

export interface OneToOneCallSessionProps {
  config: CallRuntimeConfig;
  onOfferAction: (action: string) => Promise<JsonObject | undefined>;
  // For tests: what the controller uses instead of the socket, the SDK and the camera.
  controllerOptions?: Partial<CallControllerOptions>;
}

// The call screen: signalling and media of one call. Its texts are German in every language;
// a transport failure names its cause in the interface's language, like every other screen.
export function OneToOneCallSession({ config, onOfferAction, controllerOptions }: OneToOneCallSessionProps) {
  const { t } = useLocale();
  const offerAction = useRef(onOfferAction);
  offerAction.current = onOfferAction;
  const options = useRef(controllerOptions);
  const [controller, setController] = useState<CallController | null>(null);
  const view = useSyncExternalStore(
    (listener) => controller?.subscribe(listener) ?? (() => {}),
    () => controller?.snapshot ?? initialView(config),
  );
  const [large, setLarge] = useState(true);
  const localVideo = useRef<HTMLVideoElement>(null);
  const remoteVideo = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    const made = new CallController({ config, onOfferAction: (action) => offerAction.current(action), ...options.current });
    made.localVideo = localVideo.current;
    made.remoteVideo = remoteVideo.current;
    setController(made);
    // Started on the next task, so a mount that is undone at once starts nothing.
    const starting = setTimeout(() => void made.start(), 0);
    const leave = () => void made.endOnce(true);
    const network = () => void made.refreshNetwork();
    const connection = (navigator as Navigator & { connection?: EventTarget }).connection;
    window.addEventListener("pagehide", leave);
    window.addEventListener("beforeunload", leave);
    window.addEventListener("online", network);
    connection?.addEventListener?.("change", network);
    return () => {
      clearTimeout(starting);
      window.removeEventListener("pagehide", leave);
      window.removeEventListener("beforeunload", leave);
      window.removeEventListener("online", network);
      connection?.removeEventListener?.("change", network);
      made.dispose();
    };
  }, [config]);

  const { error, busy, mediaConnected } = view;
  const video = config.capabilities.video;
  const { showRing, showAccept, showStartMedia, endEnabled, ...screen } = callScreenModel(view, config);
  const counterpart = config.counterpart;

  return (
    <section
      className={`one-to-one-call ${large ? "one-to-one-call--large" : "one-to-one-call--compact"}`}
      data-testid="one-to-one-call-session"
      data-tavelo-call-offer={config.offerId}
    >
      <header className="one-to-one-call__header">
        <span className="muted">{config.mode === "audio-video" ? "Videoanruf" : "Audioanruf"}</span>
        <h2>{counterpart.displayName || counterpart.pseudo || counterpart.id}</h2>
        <span className="one-to-one-call__badge" data-live={String(screen.live)}>
          {screen.connectionLabel}
        </span>
        <span hidden data-testid="one-to-one-call-connection-state">
          {screen.connectionState}
        </span>
        <span
          data-testid="one-to-one-call-socket-state"
          title={view.socketConnected ? "Call-Control verbunden" : "Call-Control verbindet"}
          aria-label={view.socketConnected ? "Call-Control verbunden" : "Call-Control verbindet"}
        >
          📶
        </span>
        <button type="button" className="ghost-button" aria-pressed={large} onClick={() => setLarge((on) => !on)}>
          {large ? "Kompakte Ansicht" : "Große Ansicht"}
        </button>
      </header>
      <div className="one-to-one-call__grid">
        <figure className="one-to-one-call__pane">
          <figcaption>
            {video ? "Deine Vorschau" : "Dein Mikrofon"} · {config.participant.displayName}
          </figcaption>
          <video ref={localVideo} data-testid="one-to-one-call-local-video" muted autoPlay playsInline />
          {!mediaConnected || !video ? (
            <div className="one-to-one-call__cover">{video ? "Kameravorschau wird vorbereitet" : "Nur Audio"}</div>
          ) : null}
        </figure>
        <figure className="one-to-one-call__pane">
          <figcaption>Gegenstelle · {counterpart.displayName}</figcaption>
          <video ref={remoteVideo} data-testid="one-to-one-call-remote-video" autoPlay playsInline />
          {!mediaConnected ? <div className="one-to-one-call__cover">Video der Gegenstelle erscheint hier</div> : null}
        </figure>
      </div>
      <div className="one-to-one-call__controls">
        {showRing ? (
          <button type="button" className="primary-button" data-testid="one-to-one-call-ring" disabled={busy !== null} onClick={() => void controller?.ring()}>
            {busy === "invite" ? "Wird gespeichert …" : "Jetzt klingeln"}
          </button>
        ) : null}
        {showAccept ? (
          <button type="button" className="primary-button" data-testid="one-to-one-call-accept" disabled={busy !== null} onClick={() => void controller?.accept()}>
            {busy === "accept" ? "Wird angenommen …" : "Annehmen"}
          </button>
        ) : null}
        {showStartMedia ? (
          <button
            type="button"
            className="secondary-button"
            data-testid="one-to-one-call-start-media"
            disabled={busy === "media"}
            onClick={() => void controller?.startMedia()}
          >
            {busy === "media" ? "Medien werden gestartet …" : video ? "Kamera starten" : "Audio starten"}
          </button>
        ) : null}
        <button
          type="button"
          className="secondary-button"
          disabled={!screen.microphoneEnabled}
          onClick={() => controller?.toggleMicrophone()}
        >
          {view.microphoneOn ? "Mikrofon stummschalten" : "Mikrofon einschalten"}
        </button>
        <button type="button" className="secondary-button" disabled={!screen.cameraEnabled} onClick={() => controller?.toggleCamera()}>
          {view.cameraOn ? "Kamera ausschalten" : "Kamera einschalten"}
        </button>
        <button
          type="button"
          className="danger-button"
          data-testid="one-to-one-call-end"
          disabled={!endEnabled || busy === "decline" || busy === "end"}
          onClick={() => void controller?.end()}
        >
          {busy === "decline" || busy === "end" ? "Wird gespeichert …" : "Anruf beenden"}
        </button>
      </div>
      <footer className="one-to-one-call__footer muted">
        <span>
          {view.sdkLoaded
            ? t("Audio und Video bereit", "Audio and video ready", "Audio y vídeo listos")
            : t("Audio und Video werden geladen …", "Loading audio and video …", "Cargando audio y vídeo …")}
        </span>
        <span>{view.participants > 0 ? `${view.participants} Teilnehmer online` : "Gegenstelle noch nicht verbunden"}</span>
        {view.preferredVideoCodec ? <span>{`Codec: ${view.preferredVideoCodec}`}</span> : null}
      </footer>
      {error ? (
        <p className="inline-error" data-testid="one-to-one-call-error">
          {readableFailure(error, t)}
        </p>
      ) : null}
      {view.billingWarning ? (
        <p role="status" aria-live="polite" data-testid="one-to-one-call-billing-warning">
          {view.billingWarning}
        </p>
      ) : null}
      {showStartMedia ? <p className="muted">Beim Start fragt das Betriebssystem nach Kamera- und Mikrofonzugriff.</p> : null}
    </section>
  );
}
