import { useLocale } from "../../../shared/locale";
import { useWorkspaces } from "../../workspaceStore";
import { speakerName } from "./speakerNames";
import type { MeetingCaptions } from "./useMeetingCaptions";

const SHOWN_SEGMENTS = 3;

// The latest captions on the stage while a transcription is active.
export function MeetingCaptionOverlay({ captions }: { captions: MeetingCaptions }) {
  const { t } = useLocale();
  const members = useWorkspaces().bootstrap?.members ?? [];
  if (!captions.active) return null;
  const latest = captions.segments.slice(-SHOWN_SEGMENTS);
  return (
    <div className="meeting-caption-overlay" aria-live="polite" aria-label={t("Live-Untertitel", "Live captions", "Subtítulos en directo")}>
      {latest.length === 0 ? (
        <p className="meeting-caption-overlay__waiting">
          {t("Live-Untertitel sind aktiv. Warte auf Sprache …", "Live captions are active. Waiting for speech…", "Los subtítulos en directo están activos. Esperando voz…")}
        </p>
      ) : (
        latest.map((segment) => (
          <p key={segment.segmentId} className="meeting-caption-overlay__line">
            <strong>{speakerName(members, segment.speakerMembershipId)}</strong> <span>{segment.text}</span>
          </p>
        ))
      )}
    </div>
  );
}
