import { useLocale } from "../../../shared/locale";
import { useWorkspaces } from "../../workspaceStore";
import { speakerInitials, speakerName } from "./speakerNames";
import type { MeetingCaptions } from "./useMeetingCaptions";

// The whole transcript held for the room, for the room's side panel, which carries its title.
export function MeetingCaptionPanel({ captions }: { captions: MeetingCaptions }) {
  const { t } = useLocale();
  const members = useWorkspaces().bootstrap?.members ?? [];
  const count = captions.segments.length;
  return (
    <section className="meeting-caption-panel" aria-label={t("Live-Untertitel", "Live captions", "Subtítulos en directo")}>
      <p className="meeting-caption-panel__count">{t(`${count} Segmente`, `${count} segments`, `${count} segmentos`)}</p>
      {count === 0 ? (
        <div className="meeting-caption-panel__empty">
          <strong>{t("Noch keine Untertitel", "No captions yet", "Aún no hay subtítulos")}</strong>
          <p>
            {t(
              "Sobald Sprache übertragen wird, erscheint das Transkript hier.",
              "The transcript will appear here as soon as speech is transmitted.",
              "La transcripción aparecerá aquí en cuanto se transmita voz.",
            )}
          </p>
        </div>
      ) : (
        <ol className="meeting-caption-panel__list">
          {captions.segments.map((segment) => {
            const name = speakerName(members, segment.speakerMembershipId);
            return (
              <li key={segment.segmentId} className="meeting-caption-panel__segment">
                <span className="meeting-participant__avatar" aria-hidden="true">
                  {speakerInitials(name)}
                </span>
                <div>
                  <strong>{name}</strong>
                  <p>{segment.text}</p>
                </div>
              </li>
            );
          })}
        </ol>
      )}
    </section>
  );
}
