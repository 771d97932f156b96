import type { ReactNode } from "react";

import { useLocale } from "../../../shared/locale";
import type { MeetingRoomSession, MeetingRoomState } from "./meetingRoomSession";
import type { MeetingParticipant } from "../meetingRecords";
import type { MeetingRoomOperations } from "./meetingRoomTypes";
import { DeviceSelectors } from "./DeviceSelectors";
import { initialsOf } from "./remoteTiles";

export interface RoomSidePanelProps {
  session: MeetingRoomSession;
  state: MeetingRoomState;
  membershipId: string;
  participants: readonly MeetingParticipant[];
  nameOf: (membershipId: string) => string;
  canManageParticipants: boolean;
  operations: MeetingRoomOperations;
  captionsPanel?: ReactNode;
  run: (step: () => Promise<unknown>) => void;
}

interface Row {
  membershipId: string;
  role: string;
  participant: MeetingParticipant | null;
}

export function RoomSidePanel(props: RoomSidePanelProps) {
  const { t } = useLocale();
  const { session, state, membershipId, participants, nameOf, canManageParticipants, operations, run } = props;
  const panel = state.panel;
  if (panel === null) return null;

  const present = new Set(state.peers.map((peer) => peer.membershipId).filter(Boolean));
  const rows: Row[] = participants.map((participant) => ({ membershipId: participant.membershipId, role: participant.role, participant }));
  if (!participants.some((participant) => participant.membershipId === membershipId)) {
    rows.push({ membershipId, role: "attendee", participant: null });
  }
  for (const peer of state.peers) {
    if (peer.membershipId && !rows.some((row) => row.membershipId === peer.membershipId)) {
      rows.push({ membershipId: peer.membershipId, role: "attendee", participant: null });
    }
  }
  const roleLabel = (role: string) =>
    role === "organizer"
      ? t("Organisator", "Organizer", "Organizador")
      : role === "presenter"
        ? t("Präsentator", "Presenter", "Presentador")
        : t("Teilnehmer", "Participant", "Participante");

  const title =
    panel === "participants"
      ? t("Teilnehmer", "Participants", "Participantes")
      : panel === "captions"
        ? t("Live-Untertitel", "Live captions", "Subtítulos en directo")
        : t("Geräte", "Devices", "Dispositivos");
  return (
    <aside className="meeting-side" aria-label={title}>
      <header className="meeting-side__header">
        <h3>{title}</h3>
        {panel === "participants" ? (
          <span>{t(`${participants.length} eingeladen`, `${participants.length} invited`, `${participants.length} invitados`)}</span>
        ) : null}
        {panel === "devices" ? <span>{t("Audio und Video", "Audio and video", "Audio y vídeo")}</span> : null}
        <button type="button" onClick={() => session.setPanel(null)}>
          {t("Seitenleiste schließen", "Close sidebar", "Cerrar barra lateral")}
        </button>
      </header>
      {panel === "participants" ? (
        <ul className="meeting-side__participants">
          {rows.map((row) => {
            const name = nameOf(row.membershipId);
            const self = row.membershipId === membershipId;
            const waiting = row.participant?.admissionStatus === "waiting";
            const inRoom = self || present.has(row.membershipId);
            return (
              <li key={row.membershipId} className="meeting-participant">
                <span className="meeting-participant__avatar" aria-hidden="true">{initialsOf(name)}</span>
                <span className="meeting-participant__name">
                  {name}
                  {self ? t(" (du)", " (you)", " (tú)") : ""}
                </span>
                <span className="meeting-participant__role">{roleLabel(row.role)}</span>
                <span className="meeting-participant__presence">
                  {inRoom
                    ? t("Im Raum", "In the room", "En la sala")
                    : waiting
                      ? t("Im Warteraum", "In the lobby", "En la sala de espera")
                      : t("Nicht im Raum", "Not in the room", "Fuera de la sala")}
                </span>
                {row.participant?.handRaisedAtUtc ? (
                  <span className="meeting-participant__hand">{t("Hand gehoben", "Hand raised", "Mano levantada")}</span>
                ) : null}
                {canManageParticipants && waiting ? (
                  <>
                    <button type="button" onClick={() => run(() => operations.setAdmission(row.membershipId, "admitted"))}>
                      {t(`${name} zulassen`, `Admit ${name}`, `Admitir a ${name}`)}
                    </button>
                    <button type="button" onClick={() => run(() => operations.setAdmission(row.membershipId, "rejected"))}>
                      {t(`${name} ablehnen`, `Reject ${name}`, `Rechazar a ${name}`)}
                    </button>
                  </>
                ) : null}
                {canManageParticipants && row.participant && !self && row.role !== "organizer" ? (
                  <button type="button" onClick={() => run(() => operations.removeParticipant(row.membershipId))}>
                    {t(`${name} aus Meeting entfernen`, `Remove ${name} from meeting`, `Quitar a ${name} de la reunión`)}
                  </button>
                ) : null}
              </li>
            );
          })}
        </ul>
      ) : null}
      {panel === "captions" ? props.captionsPanel : null}
      {panel === "devices" ? (
        <>
          <DeviceSelectors
            media={state.media}
            disabled={state.media.deviceAction !== "none"}
            onMicrophone={(id) => void session.media.switchDevice("audio", id)}
            onCamera={(id) => void session.media.switchDevice("video", id)}
            onSpeaker={(id) => void session.media.chooseSpeaker(id)}
          />
          <p>
            {t(
              "Gerätewechsel werden direkt auf den laufenden Medienstream angewendet.",
              "Device changes are applied directly to the active media stream.",
              "Los cambios de dispositivo se aplican directamente a la transmisión activa.",
            )}
          </p>
        </>
      ) : null}
    </aside>
  );
}
