import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode, RefObject } from "react";

import { useLocale } from "../../../shared/locale";
import { focusIsLost } from "../../../shared/ui/focusReturn";
import { useModalFocus } from "../../../shared/ui/useModalFocus";
import { readableFailure } from "../../../shared/transportFailure";
import { memberDisplayName } from "../../memberNames";
import { UNKNOWN_MEMBER } from "../meetingNames";
import { effectiveLayout, focusedTile } from "./focusLayout";
import { messageOf } from "./meetingErrors";
import type { MeetingPhase } from "./meetingRoomSession";
import type { MeetingCaptionsRoom, MeetingCaptionsSlots, MeetingRoomProps } from "./meetingRoomTypes";
import { PreJoinStage } from "./PreJoinStage";
import { RoomSidePanel } from "./RoomSidePanel";
import { RoomStage } from "./RoomStage";
import { useMeetingRoomSession } from "./useMeetingRoomSession";

const PHASE_LABELS: Record<MeetingPhase, [string, string, string]> = {
  preview: ["Vorschau", "Preview", "Vista previa"],
  connecting: ["Verbindung wird hergestellt", "Connecting", "Conectando"],
  connected: ["Sicher verbunden", "Securely connected", "Conexión segura"],
  reconnecting: ["Verbindung wird wiederhergestellt", "Reconnecting", "Reconectando"],
  failed: ["Verbindung fehlgeschlagen", "Connection failed", "Error de conexión"],
};

export function formatElapsed(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const two = (value: number) => String(value).padStart(2, "0");
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${two(hours)}:${two(minutes)}:${two(seconds)}` : `${two(minutes)}:${two(seconds)}`;
}

const TYPING = new Set(["INPUT", "SELECT", "TEXTAREA"]);

const withoutCaptions = (): MeetingCaptionsSlots => ({});

// The full-window live room of a meeting or breakout room.
export function MeetingLiveRoom(props: MeetingRoomProps) {
  const { t } = useLocale();
  const { authority, membershipId, displayName, operations, members, participants, recordings } = props;
  const [session, state] = useMeetingRoomSession({ authority, membershipId, displayName, operations });
  const dialog = useRef<HTMLDivElement | null>(null);
  const [fullscreen, setFullscreen] = useState(false);

  const nameOf = useCallback(
    (id: string) => {
      const member = members.find((candidate) => candidate.membershipId === id);
      return member ? memberDisplayName(member) : id === membershipId ? displayName : t(...UNKNOWN_MEMBER);
    },
    [members, membershipId, displayName, t],
  );
  const knownName = useCallback(
    (id: string) => {
      const member = id ? members.find((candidate) => candidate.membershipId === id) : undefined;
      return member ? memberDisplayName(member) : null;
    },
    [members],
  );

  const run = useCallback(
    (step: () => Promise<unknown>) => {
      void step().catch((error: unknown) => session?.showError(messageOf(error)));
    },
    [session],
  );

  // M, V and P while connected, unless the user is typing.
  const phase = state?.phase;
  useEffect(() => {
    if (!session || phase !== "connected") return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      const target = event.target as HTMLElement | null;
      if (target && (TYPING.has(target.tagName) || target.isContentEditable)) return;
      const key = event.key.toLowerCase();
      if (key === "m") void session.media.toggle("audio");
      else if (key === "v") void session.media.toggle("video");
      else if (key === "p") session.setPanel(session.state.panel === "participants" ? null : "participants");
      else return;
      event.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [session, phase]);

  useEffect(() => {
    const onChange = () => setFullscreen(document.fullscreenElement === dialog.current && dialog.current !== null);
    document.addEventListener("fullscreenchange", onChange);
    return () => document.removeEventListener("fullscreenchange", onChange);
  }, []);

  const live = phase === "connected" || phase === "reconnecting";
  const captionsRoom = useMemo<MeetingCaptionsRoom | null>(
    () =>
      session && state
        ? {
            live,
            authority: session.currentAuthority,
            canManage: props.canManageParticipants,
            micOn: state.media.micOn,
            panelOpen: state.panel === "captions",
            togglePanel: () => session.setPanel(session.state.panel === "captions" ? null : "captions"),
            showError: (text) => session.showError(text),
            onTeardown: (stop) => session.onTeardown(stop),
          }
        : null,
    [session, state, live, props.canManageParticipants],
  );
  const useCaptions = props.captions ?? withoutCaptions;
  const captions = useCaptions(captionsRoom);

  if (!session || !state) return null;
  const { media } = state;
  const title = props.meetingTitle || "Tavelo Meeting";
  const roomKind = authority.breakoutRoomId ? t(" · Breakout-Raum", " · Breakout room", " · Sala de grupo") : t(" · Hauptraum", " · Main room", " · Sala principal");
  const activeRecording = recordings.find((recording) => recording.status === "starting" || recording.status === "recording");
  const presentCount = Math.max(1, state.peers.length + 1);
  const busy = media.deviceAction !== "none";
  const own = participants.find((participant) => participant.membershipId === membershipId);
  const handRaised = Boolean(own?.handRaisedAtUtc);
  const layout = effectiveLayout(state.layout, state.tiles);
  const focused = focusedTile(state.focusedId, state.tiles, media.sharing);

  const toggleFullscreen = () => {
    if (document.fullscreenElement) void document.exitFullscreen?.().catch(() => {});
    else void dialog.current?.requestFullscreen?.().catch(() => {});
  };
  const leave = () => session.leave();
  // Escape leaves only before anything is live; in the room it closes the side panel.
  const escape = () => {
    if (!live) leave();
    else if (state.panel !== null) session.setPanel(null);
  };

  return (
    <div className="meeting-room-backdrop">
      <RoomDialog frame={dialog} label={title} phase={state.phase} live={live} onEscape={escape}>
        <header className="meeting-room__header">
          <div>
            <h2 className="meeting-room__title">{title}</h2>
            <span className="meeting-room__context">
              {props.workspaceName || "Tavelo Workspace"}
              {roomKind}
            </span>
          </div>
          <span className="meeting-room__phase">{t(...PHASE_LABELS[state.phase])}</span>
          {live && state.startedAt !== null ? (
            <span className="meeting-room__elapsed">{formatElapsed(state.now - state.startedAt)}</span>
          ) : null}
          {activeRecording ? <span className="meeting-room__recording">{t("Aufnahme", "Recording", "Grabando")}</span> : null}
          <button type="button" onClick={toggleFullscreen}>
            {fullscreen ? t("Vollbild beenden", "Exit fullscreen", "Salir de pantalla completa") : t("Vollbild", "Fullscreen", "Pantalla completa")}
          </button>
          <button type="button" onClick={leave}>
            {t("Verlassen", "Leave", "Salir")}
          </button>
        </header>

        {!live ? (
          <PreJoinStage session={session} state={state} displayName={displayName} workspaceName={props.workspaceName} onCancel={leave} />
        ) : (
          <div className="meeting-room__body">
            <div className="meeting-room__main">
              <div className="meeting-room__toolbar">
                <button type="button" aria-pressed={state.layout === "grid"} onClick={() => session.setLayout("grid")}>
                  {t("Raster", "Grid", "Cuadrícula")}
                </button>
                <button type="button" aria-pressed={state.layout === "focus"} onClick={() => session.setLayout("focus")}>
                  {t("Fokus", "Focus", "Enfoque")}
                </button>
                <span className="meeting-room__count">
                  {t(`${presentCount} im Raum`, `${presentCount} in the room`, `${presentCount} en la sala`)}
                </span>
              </div>
              <RoomStage
                state={state}
                layout={layout}
                focused={focused}
                tileName={(tile) => knownName(tile.membershipId) ?? tile.label}
                listenerName={(peer, position) =>
                  knownName(peer.membershipId) ?? (peer.label || t(`Teilnehmer ${position}`, `Participant ${position}`, `Participante ${position}`))
                }
                onFocus={(id) => session.focus(id)}
                overlay={captions.overlay}
              />
              {state.error ? (
                <div className="meeting-room__error" role="alert">
                  <span>{readableFailure(state.error, t)}</span>
                  <button type="button" onClick={() => session.dismissError()}>
                    {t("Fehler schließen", "Dismiss error", "Cerrar error")}
                  </button>
                </div>
              ) : null}
            </div>
            <RoomSidePanel
              session={session}
              state={state}
              membershipId={membershipId}
              participants={participants}
              nameOf={nameOf}
              canManageParticipants={props.canManageParticipants}
              operations={operations}
              captionsPanel={captions.panel}
              run={run}
            />
            <div className="meeting-room__controls" role="toolbar">
              <button
                type="button"
                aria-label={media.micOn ? t("Mikrofon stummschalten", "Mute microphone", "Silenciar micrófono") : t("Mikrofon einschalten", "Turn on microphone", "Activar micrófono")}
                aria-pressed={media.micOn}
                disabled={busy}
                onClick={() => void session.media.toggle("audio")}
              >
                {media.micOn ? t("Mikrofon", "Microphone", "Micrófono") : t("Stumm", "Muted", "Silenciado")}
              </button>
              <button
                type="button"
                aria-label={media.camOn ? t("Kamera ausschalten", "Turn off camera", "Apagar cámara") : t("Kamera einschalten", "Turn on camera", "Encender cámara")}
                aria-pressed={media.camOn}
                disabled={busy}
                onClick={() => void session.media.toggle("video")}
              >
                {media.camOn ? t("Kamera", "Camera", "Cámara") : t("Kamera aus", "Camera off", "Cámara apagada")}
              </button>
              {authority.mediaPermissions.includes("send-screen") ? (
                <button
                  type="button"
                  aria-label={media.sharing ? t("Bildschirmfreigabe beenden", "Stop sharing screen", "Dejar de compartir pantalla") : t("Bildschirm teilen", "Share screen", "Compartir pantalla")}
                  aria-pressed={media.sharing}
                  disabled={busy}
                  onClick={() => void session.media.toggleScreen()}
                >
                  {media.sharing ? t("Freigabe aus", "Stop sharing", "Dejar de compartir") : t("Teilen", "Share", "Compartir")}
                </button>
              ) : null}
              <button
                type="button"
                aria-label={t("Teilnehmer anzeigen", "Show participants", "Mostrar participantes")}
                onClick={() => session.setPanel(state.panel === "participants" ? null : "participants")}
              >
                {t("Teilnehmer", "Participants", "Participantes")}
                <span className="meeting-room__badge">{presentCount}</span>
              </button>
              <button type="button" onClick={() => run(() => operations.setHandRaised(!handRaised))}>
                {handRaised ? t("Hand senken", "Lower hand", "Bajar la mano") : t("Hand heben", "Raise hand", "Levantar la mano")}
              </button>
              <button
                type="button"
                aria-label={t("Geräteeinstellungen", "Device settings", "Ajustes de dispositivos")}
                onClick={() => session.setPanel(state.panel === "devices" ? null : "devices")}
              >
                {t("Geräte", "Devices", "Dispositivos")}
              </button>
              {props.canManageRecording ? (
                <button
                  type="button"
                  aria-label={activeRecording ? t("Aufzeichnung stoppen", "Stop recording", "Detener grabación") : t("Aufzeichnung starten", "Start recording", "Iniciar grabación")}
                  onClick={() =>
                    run(() => (activeRecording ? operations.stopRecording(activeRecording.recordingId) : operations.startRecording()))
                  }
                >
                  {activeRecording ? t("Stopp", "Stop", "Detener") : t("Aufzeichnen", "Record", "Grabar")}
                </button>
              ) : null}
              {captions.controls}
              <button
                type="button"
                onClick={() => session.setPanel(state.panel === null ? "participants" : null)}
              >
                {state.panel === null ? t("Seitenleiste öffnen", "Open sidebar", "Abrir barra lateral") : t("Seitenleiste schließen", "Close sidebar", "Cerrar barra lateral")}
              </button>
              <button type="button" className="meeting-room__hangup" aria-label={t("Meeting verlassen", "Leave meeting", "Salir de la reunión")} onClick={leave}>
                {t("Meeting verlassen", "Leave meeting", "Salir de la reunión")}
              </button>
            </div>
          </div>
        )}
      </RoomDialog>
    </div>
  );
}

interface RoomDialogProps {
  frame: RefObject<HTMLDivElement | null>;
  label: string;
  phase: MeetingPhase;
  live: boolean;
  onEscape: () => void;
  children: ReactNode;
}

// The room covers the whole window: it takes focus itself, keeps it, and gives it back when it
// closes, so that no key reaches the meeting list behind it.
function RoomDialog({ frame, label, phase, live, onEscape, children }: RoomDialogProps) {
  const { ref, onKeyDown } = useModalFocus<HTMLDivElement>(onEscape, { unasked: true });
  const attach = useCallback(
    (element: HTMLDivElement | null) => {
      ref.current = element;
      frame.current = element;
    },
    [ref, frame],
  );
  // Joining or losing the connection swaps the pre-join stage and the room: focus on a control
  // that went goes to the room itself.
  useEffect(() => {
    if (focusIsLost()) ref.current?.focus({ preventScroll: true });
  }, [live, ref]);
  return (
    <div
      ref={attach}
      className="meeting-room"
      role="dialog"
      aria-modal="true"
      aria-label={label}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      data-testid="workspace-meeting-room"
      data-phase={phase}
    >
      {children}
    </div>
  );
}
