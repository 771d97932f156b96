import { useLocale } from "../../../shared/locale";
import { FIRST_MONTH, LAST_MONTH, currentMeetingMonth, isMeetingMonth, shiftMeetingMonth } from "../meetingMonth";

export interface MeetingPeriodPickerProps {
  month: string;
  disabled: boolean;
  onChange: (month: string) => void;
}

export function MeetingPeriodPicker({ month, disabled, onChange }: MeetingPeriodPickerProps) {
  const { t } = useLocale();
  const previous = shiftMeetingMonth(month, -1);
  const next = shiftMeetingMonth(month, 1);
  const thisMonth = currentMeetingMonth();
  return (
    <div className="workspace-meetings__period" role="group" aria-label={t("Zeitraum", "Period", "Periodo")}>
      <button type="button" disabled={disabled || month === FIRST_MONTH || previous === null} onClick={() => previous && onChange(previous)}>
        {t("Vorheriger Monat", "Previous month", "Mes anterior")}
      </button>
      <input
        type="month"
        aria-label={t("Zeitraum", "Period", "Periodo")}
        min={FIRST_MONTH}
        max={LAST_MONTH}
        value={month}
        disabled={disabled}
        onChange={(event) => {
          if (isMeetingMonth(event.target.value)) onChange(event.target.value);
        }}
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
