// The month's meetings in three groups: live, upcoming and past.
import { useState } from "react";

import { useLocale } from "../../../shared/locale";
import { pick } from "../../localeText";
import type { Text } from "../../localeText";
import type { Meeting } from "../meetingRecords";
import { channelShortList, groupMeetings } from "../meetingRules";
import type { MeetingScreenModel } from "../meetingScreenModel";
import { MeetingEntry } from "./MeetingEntry";

const GROUPS: { key: "live" | "upcoming" | "past"; label: Text }[] = [
  { key: "live", label: ["Aktuelle Meetings", "Live meetings", "Reuniones en curso"] },
  { key: "upcoming", label: ["Anstehend", "Upcoming", "Próximas"] },
  { key: "past", label: ["Vergangene Meetings", "Past meetings", "Reuniones pasadas"] },
];

export function MeetingOverview({ model, inChannel }: { model: MeetingScreenModel; inChannel: boolean }) {
  const { t, locale } = useLocale();
  const [showAll, setShowAll] = useState(false);
  const { meetings } = model.data;
  const shown: Meeting[] = inChannel && !showAll ? channelShortList(meetings) : meetings;
  const groups = groupMeetings(shown);
  return (
    <div className="workspace-meetings__overview">
      {inChannel && (showAll || shown.length < meetings.length) ? (
        <button type="button" className="workspace-meetings__toggle" onClick={() => setShowAll(!showAll)}>
          {showAll ? t("Weniger anzeigen", "Show less", "Mostrar menos") : t("Alle Termine anzeigen", "Show all meetings", "Mostrar todas las reuniones")}
        </button>
      ) : null}
      {meetings.length === 0 ? (
        <p className="muted">
          {model.data.listLoading
            ? t("Meetings werden geladen …", "Loading meetings …", "Cargando reuniones…")
            : t("Noch keine Meetings", "No meetings yet", "Aún no hay reuniones")}
        </p>
      ) : null}
      {GROUPS.map(({ key, label }) =>
        groups[key].length === 0 ? null : (
          <section key={key} className="workspace-meetings__group" aria-label={pick(locale, label)}>
            <h3>
              {pick(locale, label)} <span className="muted">{groups[key].length}</span>
            </h3>
            <ul>
              {groups[key].map((meeting) => (
                <MeetingEntry key={meeting.meetingId} model={model} meeting={meeting} />
              ))}
            </ul>
          </section>
        ),
      )}
    </div>
  );
}
