import { useLocale } from "../../../shared/locale";
import { pick } from "../../localeText";
import type { Meeting, MeetingRecording } from "../meetingRecords";
import { recordingStatusLabel } from "../meetingRecords";
import type { MeetingScreenModel } from "../meetingScreenModel";

export function RecordingsSection({
  model,
  meeting,
  recordings,
  cut,
}: {
  model: MeetingScreenModel;
  meeting: Meeting;
  recordings: MeetingRecording[];
  // Only the first pages were read.
  cut: boolean;
}) {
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
      {cut ? (
        <p className="muted" role="status">
          {t(
            `Es werden die ersten ${recordings.length} Aufzeichnungen angezeigt; die Liste wurde nicht vollständig gelesen.`,
            `Showing the first ${recordings.length} recordings; the list was not read in full.`,
            `Se muestran las primeras ${recordings.length} grabaciones; la lista no se leyó completa.`,
          )}
        </p>
      ) : null}
    </section>
  );
}
