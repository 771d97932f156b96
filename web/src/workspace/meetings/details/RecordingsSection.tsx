import { useLocale } from "../../../shared/locale";
import { pick } from "../../localeText";
import type { Meeting, MeetingRecording } from "../meetingRecords";
import { recordingStatusLabel } from "../meetingRecords";
import type { MeetingScreenModel } from "../meetingScreenModel";

export function RecordingsSection({ model, meeting, recordings }: { model: MeetingScreenModel; meeting: Meeting; recordings: MeetingRecording[] }) {
  const { t, locale } = useLocale();
  return (
    <section className="workspace-meetings__recordings" aria-label={t("Aufzeichnungen", "Recordings", "Grabaciones")}>
      <h4>{t("Aufzeichnungen", "Recordings", "Grabaciones")}</h4>
      <ul>
        {recordings.map((recording) => (
          <li key={recording.recordingId}>
            <span>{pick(locale, recordingStatusLabel(recording.status))}</span>
            {recording.status === "available" ? (
              <button type="button" onClick={() => void model.ops.download(meeting.meetingId, recording.recordingId)}>
                {t("Laden", "Download", "Descargar")}
              </button>
            ) : null}
          </li>
        ))}
      </ul>
    </section>
  );
}
