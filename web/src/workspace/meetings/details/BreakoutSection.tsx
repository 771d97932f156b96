import { useState } from "react";

import { useLocale } from "../../../shared/locale";
import { pick } from "../../localeText";
import type { Meeting, MeetingBreakouts, MeetingParticipant } from "../meetingRecords";
import { breakoutStatusLabel } from "../meetingRecords";
import type { MeetingScreenModel } from "../meetingScreenModel";

export interface BreakoutSectionProps {
  model: MeetingScreenModel;
  meeting: Meeting;
  breakouts: MeetingBreakouts;
  participants: MeetingParticipant[];
  manages: boolean;
  own: MeetingParticipant | undefined;
}

export function BreakoutSection({ model, meeting, breakouts, participants, manages, own }: BreakoutSectionProps) {
  const { t, locale } = useLocale();
  const [name, setName] = useState("");
  const { ops } = model;
  const me = model.membership.membershipId;
  const roomOf = (membershipId: string) => breakouts.assignments.find((entry) => entry.membershipId === membershipId)?.breakoutRoomId ?? "";
  const notClosed = breakouts.rooms.filter((room) => room.status !== "closed");
  return (
    <details className="workspace-meetings__breakouts" open>
      <summary>{t("Breakout-Räume", "Breakout rooms", "Salas de grupos")}</summary>
      {manages ? (
        <form
          onSubmit={(event) => {
            event.preventDefault();
            if (name.trim().length < 2) return;
            void ops.createBreakout(meeting, name).then(() => setName(""));
          }}
        >
          <input aria-label={t("Raumname", "Room name", "Nombre de la sala")} maxLength={80} value={name} onChange={(event) => setName(event.target.value)} />
          <button type="submit" disabled={name.trim().length < 2}>
            {t("Anlegen", "Create", "Crear")}
          </button>
        </form>
      ) : null}
      <ul>
        {breakouts.rooms.map((room) => {
          const mayEnter = manages || own?.role === "presenter" || roomOf(me) === room.breakoutRoomId;
          return (
            <li key={room.breakoutRoomId}>
              <span>
                {room.name} · {pick(locale, breakoutStatusLabel(room.status))}
              </span>
              {room.status === "open" && mayEnter ? (
                <button type="button" disabled={model.busy} onClick={() => void ops.joinBreakout(meeting, room)}>
                  {t("Betreten", "Join", "Entrar")}
                </button>
              ) : null}
              {manages && meeting.status === "live" && room.status === "draft" ? (
                <button type="button" onClick={() => void ops.setBreakoutStatus(meeting, room, "open")}>
                  {t("Öffnen", "Open", "Abrir")}
                </button>
              ) : null}
              {manages && room.status === "open" ? (
                <button type="button" onClick={() => void ops.setBreakoutStatus(meeting, room, "closed")}>
                  {t("Schließen", "Close", "Cerrar")}
                </button>
              ) : null}
            </li>
          );
        })}
      </ul>
      {manages && notClosed.length > 0 ? (
        <div className="workspace-meetings__assignments">
          {participants
            .filter((entry) => entry.membershipId !== meeting.organizerMembershipId)
            .map((entry) => {
              const label = model.nameOf(entry.membershipId);
              return (
                <label key={entry.membershipId}>
                  {label}
                  <select value={roomOf(entry.membershipId)} onChange={(event) => void ops.assign(meeting, entry.membershipId, event.target.value)}>
                    <option value="">{t("Hauptraum", "Main room", "Sala principal")}</option>
                    {notClosed.map((room) => (
                      <option key={room.breakoutRoomId} value={room.breakoutRoomId}>
                        {room.name}
                      </option>
                    ))}
                  </select>
                </label>
              );
            })}
        </div>
      ) : null}
    </details>
  );
}
