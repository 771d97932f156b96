import { useMemo, useState } from "react";

import { useLocale } from "../../../shared/locale";
import {
  FIRST_MONTH,
  LAST_MONTH,
  currentMeetingMonth,
  isMeetingMonth,
  parseMeetingMonth,
  shiftMeetingMonth,
} from "../meetingMonth";

export interface MeetingPeriodPickerProps {
  month: string;
  disabled: boolean;
  onChange: (month: string) => void;
}

const pad = (value: number) => String(value).padStart(2, "0");

// The month field is a month list and a year field in the app's language: the engine's own
// month input would name the month in the engine's language instead.
export function MeetingPeriodPicker({ month, disabled, onChange }: MeetingPeriodPickerProps) {
  const { t, languageTag } = useLocale();
  const previous = shiftMeetingMonth(month, -1);
  const next = shiftMeetingMonth(month, 1);
  const thisMonth = currentMeetingMonth();
  const shown = parseMeetingMonth(month);
  const monthNames = useMemo(() => {
    const format = new Intl.DateTimeFormat(languageTag, { month: "long" });
    return Array.from({ length: 12 }, (_, index) => format.format(new Date(2000, index, 15)));
  }, [languageTag]);
  // What the user types into the year field; only a complete year in range changes the month.
  const [yearDraft, setYearDraft] = useState<string | null>(null);
  const year = shown ? String(shown.year).padStart(4, "0") : "";

  const choose = (nextYear: string, nextMonth: number) => {
    const value = `${nextYear}-${pad(nextMonth)}`;
    if (isMeetingMonth(value) && value !== month) onChange(value);
  };

  return (
    <div className="workspace-meetings__period" role="group" aria-label={t("Zeitraum", "Period", "Periodo")}>
      <button type="button" disabled={disabled || month === FIRST_MONTH || previous === null} onClick={() => previous && onChange(previous)}>
        {t("Vorheriger Monat", "Previous month", "Mes anterior")}
      </button>
      <select
        className="workspace-meetings__month"
        aria-label={t("Monat", "Month", "Mes")}
        value={shown?.month ?? ""}
        disabled={disabled || !shown}
        onChange={(event) => choose(year, Number(event.target.value))}
      >
        {monthNames.map((name, index) => (
          <option key={name} value={index + 1}>
            {name}
          </option>
        ))}
      </select>
      <input
        className="workspace-meetings__year"
        type="text"
        inputMode="numeric"
        maxLength={4}
        aria-label={t("Jahr", "Year", "Año")}
        value={yearDraft ?? year}
        disabled={disabled || !shown}
        onChange={(event) => {
          const typed = event.target.value.trim();
          setYearDraft(typed);
          if (shown && /^\d{4}$/.test(typed)) choose(typed, shown.month);
        }}
        onBlur={() => setYearDraft(null)}
      />
      <button type="button" disabled={disabled || month === LAST_MONTH || next === null} onClick={() => next && onChange(next)}>
        {t("Nächster Monat", "Next month", "Mes siguiente")}
      </button>
      <button type="button" disabled={disabled || month === thisMonth} onClick={() => onChange(thisMonth)}>
        {t("Dieser Monat", "This month", "Este mes")}
      </button>
    </div>
  );
}
