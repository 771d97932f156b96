// One meeting of the overview.
import { useLocale } from "../../../shared/locale";
import type { Meeting } from "../meetingRecords";
import { isInMeetingJoinWindow, mayAnswer } from "../meetingRules";
import { participantInitials } from "../meetingNames";
import type { MeetingScreenModel } from "../meetingScreenModel";
import { dateBlockOf, timeOf } from "../meetingTime";

export function MeetingEntry({ model, meeting }: { model: MeetingScreenModel; meeting: Meeting }) {
  const { t, languageTag } = useLocale();
  const { data, ops } = model;
  const listed = data.participants[meeting.meetingId];
  const own = listed?.find((entry) => entry.membershipId === model.membership.membershipId);
  const declined = own?.response === "declined";
  const live = meeting.status === "live";
  const manages = model.manages(meeting);
  const channelName = model.channelName(meeting.channelId);
  const block = dateBlockOf(meeting.startsAtUtc, languageTag);
  const attending = listed?.filter((entry) => entry.response !== "declined") ?? [];

  return (
    <li id={`workspace-meeting-${meeting.meetingId}`} className="workspace-meeting-entry" data-selected={data.selectedId === meeting.meetingId ? "true" : undefined}>
      {live ? (
        <span className="workspace-meeting-entry__live">
          <span className="workspace-meeting-entry__dot" aria-hidden="true" /> {t("Live", "Live", "En directo")}
        </span>
      ) : (
        <span className="workspace-meeting-entry__date" aria-hidden="true">
          <span>{block.month}</span>
          <strong>{block.day}</strong>
          <span>{block.weekday}</span>
        </span>
      )}
      <div className="workspace-meeting-entry__body">
        <button type="button" className="workspace-meeting-entry__title" onClick={() => data.select(meeting.meetingId)}>
          {meeting.title}
        </button>
        <p className="muted">
          {live
            ? `${t("Seit", "Since", "Desde")} ${timeOf(meeting.startsAtUtc, languageTag)} · ${t("Organisiert von", "Organized by", "Organizada por")} ${model.nameOf(meeting.organizerMembershipId)}`
            : `${timeOf(meeting.startsAtUtc, languageTag)} – ${timeOf(meeting.endsAtUtc, languageTag)}`}
        </p>
        {channelName !== null ? <p className="muted"># {channelName}</p> : null}
        {live && listed ? (
          <p className="workspace-meeting-entry__people">
            {attending.slice(0, 3).map((entry) => {
              const name = model.nameOf(entry.membershipId);
              return (
                <span key={entry.membershipId} className="workspace-meeting-entry__initials" title={name}>
                  {participantInitials(name)}
                </span>
              );
            })}
            {attending.length > 3 ? <span>+{attending.length - 3}</span> : null}{" "}
            <span>
              {attending.length} {t("Teilnehmende", "participants", "participantes")}
            </span>
          </p>
        ) : live ? (
          <button type="button" onClick={() => data.select(meeting.meetingId)}>
            {t("Teilnehmende ansehen", "View participants", "Ver participantes")}
          </button>
        ) : null}
        {meeting.status === "ended" ? <p className="muted">{t("Beendet", "Ended", "Finalizada")}</p> : null}
        {meeting.status === "cancelled" ? <p className="muted">{t("Storniert", "Cancelled", "Cancelada")}</p> : null}
      </div>
      <div className="workspace-meeting-entry__actions">
        {isInMeetingJoinWindow(meeting) && !declined ? (
          <button type="button" className="primary-button" disabled={model.busy} onClick={() => void ops.join(meeting)}>
            {t("Beitreten", "Join", "Unirse")}
          </button>
        ) : null}
        {manages && live ? (
          <button type="button" disabled={model.busy} onClick={() => void ops.lifecycle(meeting, "end")}>
            {t("Beenden", "End", "Finalizar")}
          </button>
        ) : null}
        {manages ? (
          <button type="button" disabled={model.busy} onClick={() => void ops.lifecycle(meeting, "delete")}>
            {t("Löschen", "Delete", "Eliminar")}
          </button>
        ) : null}
        {listed && mayAnswer(meeting, own) ? (
          <select
            aria-label={`${t("Teilnahme", "Response", "Asistencia")}: ${meeting.title}`}
            disabled={model.busy}
            value=""
            onChange={(event) => void ops.respond(meeting, event.target.value)}
          >
            <option value="" disabled>
              {t("Antworten", "Respond", "Responder")}
            </option>
            <option value="accepted">{t("Zugesagt", "Accepted", "Aceptada")}</option>
            <option value="tentative">{t("Vielleicht", "Maybe", "Quizás")}</option>
            <option value="declined">{t("Abgesagt", "Declined", "Rechazada")}</option>
          </select>
        ) : null}
      </div>
    </li>
  );
}
