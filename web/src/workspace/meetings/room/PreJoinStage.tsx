import { useLocale } from "../../../shared/locale";
import { readableFailure } from "../../../shared/transportFailure";
import type { MeetingRoomSession, MeetingRoomState } from "./meetingRoomSession";
import { DeviceSelectors } from "./DeviceSelectors";
import { LocalVideo, hasLiveVideo } from "./LocalVideo";
import { initialsOf } from "./remoteTiles";

export interface PreJoinStageProps {
  session: MeetingRoomSession;
  state: MeetingRoomState;
  displayName: string;
  workspaceName: string | null | undefined;
  onCancel: () => void;
}

export function PreJoinStage({ session, state, displayName, workspaceName, onCancel }: PreJoinStageProps) {
  const { t } = useLocale();
  const { media, phase } = state;
  const busy = media.deviceAction !== "none";
  const showPicture = media.camOn && hasLiveVideo(media.localStream);
  const joinLabel =
    phase === "failed"
      ? t("Erneut verbinden", "Reconnect", "Volver a conectar")
      : media.prepared
        ? t("Jetzt beitreten", "Join now", "Unirse ahora")
        : t("Nur zuhören", "Listen only", "Solo escuchar");
  return (
    <div className="meeting-prejoin">
      <div className="meeting-prejoin__preview" data-testid="workspace-meeting-local-preview">
        <LocalVideo stream={showPicture ? media.localStream : null} className="meeting-prejoin__video" />
        {showPicture ? null : (
          <span className="meeting-tile__avatar" aria-hidden="true">
            {initialsOf(displayName)}
          </span>
        )}
        <span className="meeting-prejoin__name">{displayName}</span>
        <span className="meeting-prejoin__badge">{t("Vorschau", "Preview", "Vista previa")}</span>
      </div>
      <div className="meeting-prejoin__panel">
        <p className="meeting-prejoin__workspace">{workspaceName || "Workspace"}</p>
        <h2>{t("Bereit für das Meeting?", "Ready for the meeting?", "¿Listo para la reunión?")}</h2>
        <p>
          {t(
            "Wähle, wie du teilnehmen möchtest. Mikrofon und Kamera werden erst nach deiner Auswahl angefragt.",
            "Choose how to join. Microphone and camera are requested only after your selection.",
            "Elige cómo quieres unirte. El micrófono y la cámara solo se solicitan después de tu elección.",
          )}
        </p>
        {state.error ? (
          <p className="meeting-room__error" role="alert">
            {readableFailure(state.error, t)}
          </p>
        ) : null}
        {media.prepared ? (
          <>
            <div className="meeting-prejoin__toggles">
              <button type="button" aria-pressed={media.micOn} disabled={busy} onClick={() => void session.media.toggle("audio")}>
                {media.micOn ? t("Mikrofon an", "Microphone on", "Micrófono activado") : t("Mikrofon aus", "Microphone off", "Micrófono desactivado")}
              </button>
              <button type="button" aria-pressed={media.camOn} disabled={busy} onClick={() => void session.media.toggle("video")}>
                {media.camOn ? t("Kamera an", "Camera on", "Cámara activada") : t("Kamera aus", "Camera off", "Cámara desactivada")}
              </button>
            </div>
            <DeviceSelectors
              media={media}
              disabled={busy}
              onMicrophone={(id) => void session.media.switchDevice("audio", id)}
              onCamera={(id) => void session.media.switchDevice("video", id)}
              onSpeaker={(id) => void session.media.chooseSpeaker(id)}
            />
          </>
        ) : (
          <button type="button" disabled={phase === "connecting" || media.preparing} onClick={() => void session.media.prepare()}>
            {t("Mikrofon und Kamera vorbereiten", "Prepare microphone and camera", "Preparar micrófono y cámara")}
          </button>
        )}
        <div className="meeting-prejoin__actions">
          <button
            type="button"
            className="meeting-prejoin__join"
            disabled={media.preparing || busy || phase === "connecting"}
            onClick={() => void session.join()}
          >
            {joinLabel}
          </button>
          <button type="button" onClick={onCancel}>
            {t("Abbrechen", "Cancel", "Cancelar")}
          </button>
        </div>
        <p className="meeting-prejoin__hint">
          {t(
            "Mikrofon und Kamera kannst du im Meeting jederzeit einschalten.",
            "You can turn on your microphone and camera at any time in the meeting.",
            "Puedes activar el micrófono y la cámara en cualquier momento durante la reunión.",
          )}
        </p>
      </div>
    </div>
  );
}
