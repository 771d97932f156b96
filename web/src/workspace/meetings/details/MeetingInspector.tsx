// The selected meeting: its details, participants, actions, breakout rooms and recordings.
import { useEffect, useRef } from "react";

import { useLocale } from "../../../shared/locale";
import { focusIsLost } from "../../../shared/ui/focusReturn";
import { readableFailure } from "../../../shared/transportFailure";
import { pick } from "../../localeText";
import type { Meeting } from "../meetingRecords";
import { admissionLabel, isRecordingActive, responseLabel, roleLabel, statusLabel } from "../meetingRecords";
import { isInMeetingJoinWindow } from "../meetingRules";
import type { MeetingScreenModel } from "../meetingScreenModel";
import { dateOf, timeOf } from "../meetingTime";
import { BreakoutSection } from "./BreakoutSection";
import { RecordingsSection } from "./RecordingsSection";

export function MeetingInspector({ model, meeting }: { model: MeetingScreenModel; meeting: Meeting }) {
  const { t, locale, languageTag } = useLocale();
  const { data, ops } = model;
  const id = meeting.meetingId;
  const participants = data.participants[id];
  const breakouts = data.breakouts[id];
  const recordings = data.recordings[id] ?? [];
  const manages = model.manages(meeting);
  const own = participants?.find((entry) => entry.membershipId === model.membership.membershipId);
  const declined = own?.response === "declined";
  const activeRecording = recordings.find(isRecordingActive);
  const roomOpen = ops.authority?.meetingId === id;
  const finished = meeting.status === "ended" || meeting.status === "cancelled";
  const invitable = model.members.filter(
    (member) => member.status === "active" && !(participants ?? []).some((entry) => entry.membershipId === member.membershipId),
  );

  // Opened from the list ("Teilnehmende ansehen" goes once the participants are shown): focus
  // follows into the panel.
  const panel = useRef<HTMLElement>(null);
  useEffect(() => {
    if (focusIsLost() || document.activeElement?.closest(".workspace-meeting-entry")) panel.current?.focus({ preventScroll: true });
  }, [id]);

  return (
    <aside
      ref={panel}
      tabIndex={-1}
      className="workspace-meetings__inspector"
      aria-label={t("Meeting-Details", "Meeting details", "Detalles de la reunión")}
    >
      <header>
        <h3>{t("Meeting-Details", "Meeting details", "Detalles de la reunión")}</h3>
        <button type="button" onClick={() => data.select(null)}>
          {t("Details schließen", "Close details", "Cerrar detalles")}
        </button>
      </header>
      {data.detailsError ? (
        <p className="workspace-error" role="alert">
          {readableFailure(data.detailsError, t)}
        </p>
      ) : !participants || !breakouts ? (
        <p className="muted">{t("Meeting-Details werden geladen …", "Loading meeting details …", "Cargando detalles de la reunión…")}</p>
      ) : (
        <>
          <section className="workspace-meetings__summary">
            <h4>{meeting.title}</h4>
            <p>
              {dateOf(meeting.startsAtUtc, languageTag)} {timeOf(meeting.startsAtUtc, languageTag)} – {timeOf(meeting.endsAtUtc, languageTag)}
            </p>
            {activeRecording ? <p className="workspace-meetings__recording">{t("Aufzeichnung läuft", "Recording in progress", "Grabación en curso")}</p> : null}
            <p className="muted">{pick(locale, statusLabel(meeting.status))}</p>
            {meeting.description ? <p>{meeting.description}</p> : null}
          </section>
          <ul className="workspace-meetings__participants" aria-label={t("Teilnehmer", "Participants", "Participantes")}>
            {participants.map((entry) => {
              const name = model.nameOf(entry.membershipId);
              const parts = [name, pick(locale, roleLabel(entry.role)), pick(locale, responseLabel(entry.response))];
              if (meeting.lobbyEnabled) parts.push(pick(locale, admissionLabel(entry.admissionStatus)));
              return (
                <li key={entry.membershipId} className="workspace-meetings__chip">
                  {entry.handRaisedAtUtc ? (
                    <span role="img" aria-label={t("Hand gehoben", "Hand raised", "Mano levantada")}>
                      ✋
                    </span>
                  ) : null}
                  <span>{parts.join(" · ")}</span>
                  {manages && entry.admissionStatus === "waiting" ? (
                    <>
                      <button type="button" onClick={() => void ops.admit(meeting, entry.membershipId, "admitted")}>
                        {t("Zulassen", "Admit", "Admitir")}
                      </button>
                      <button type="button" onClick={() => void ops.admit(meeting, entry.membershipId, "rejected")}>
                        {t("Ablehnen", "Reject", "Rechazar")}
                      </button>
                    </>
                  ) : null}
                  {manages && entry.role !== "organizer" && entry.membershipId !== meeting.organizerMembershipId ? (
                    <button type="button" onClick={() => void ops.remove(meeting, entry.membershipId)}>
                      {t(`${name} entfernen`, `Remove ${name}`, `Quitar a ${name}`)}
                    </button>
                  ) : null}
                </li>
              );
            })}
          </ul>
          {data.cut[id]?.participants ? (
            <p className="muted" role="status">
              {t(
                `Es werden die ersten ${participants.length} Teilnehmer angezeigt; die Liste wurde nicht vollständig gelesen.`,
                `Showing the first ${participants.length} participants; the list was not read in full.`,
                `Se muestran los primeros ${participants.length} participantes; la lista no se leyó completa.`,
              )}
            </p>
          ) : null}
          <div className="workspace-meetings__actions">
            {manages && meeting.status === "scheduled" ? (
              <button type="button" onClick={() => void ops.lifecycle(meeting, "start")}>
                {t("Starten", "Start", "Iniciar")}
              </button>
            ) : null}
            {isInMeetingJoinWindow(meeting) && !declined ? (
              <button type="button" className="primary-button" disabled={model.busy} onClick={() => void ops.join(meeting)}>
                {t("Beitreten", "Join", "Unirse")}
              </button>
            ) : null}
            {manages && meeting.status === "live" ? (
              <button type="button" onClick={() => void ops.lifecycle(meeting, "end")}>
                {t("Beenden", "End", "Finalizar")}
              </button>
            ) : null}
            {manages && meeting.status === "scheduled" ? (
              <button type="button" onClick={() => void ops.lifecycle(meeting, "cancel")}>
                {t("Stornieren", "Cancel", "Cancelar")}
              </button>
            ) : null}
            {roomOpen && meeting.status === "live" && !declined ? (
              <button type="button" onClick={() => void ops.hand(meeting, !own?.handRaisedAtUtc)}>
                {own?.handRaisedAtUtc ? t("Hand senken", "Lower hand", "Bajar la mano") : t("Hand heben", "Raise hand", "Levantar la mano")}
              </button>
            ) : null}
            {roomOpen && meeting.status === "live" && manages ? (
              activeRecording ? (
                <button type="button" onClick={() => void ops.stopRecord(meeting, activeRecording.recordingId)}>
                  {t("Aufnahme stoppen", "Stop recording", "Detener grabación")}
                </button>
              ) : (
                <button type="button" onClick={() => void ops.record(meeting)}>
                  {t("Aufzeichnen", "Record", "Grabar")}
                </button>
              )
            ) : null}
            <button type="button" onClick={() => void ops.exportCalendar(id)}>
              {t("Kalender", "Calendar", "Calendario")}
            </button>
          </div>
          {!finished && (manages || breakouts.rooms.length > 0) ? (
            <BreakoutSection model={model} meeting={meeting} breakouts={breakouts} participants={participants} manages={manages} own={own} />
          ) : null}
          <RecordingsSection model={model} meeting={meeting} recordings={recordings} cut={data.cut[id]?.recordings === true} />
          {manages && !finished ? (
            <label className="workspace-meetings__invite">
              {t("Weiteren Teilnehmer einladen", "Invite another participant", "Invitar a otro participante")}
              <select value="" onChange={(event) => event.target.value && void ops.invite(meeting, event.target.value)}>
                <option value="" disabled>
                  {t("Weiteren Teilnehmer einladen", "Invite another participant", "Invitar a otro participante")}
                </option>
                {invitable.map((member) => (
                  <option key={member.membershipId} value={member.membershipId}>
                    {model.nameOf(member.membershipId)}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
        </>
      )}
    </aside>
  );
}
