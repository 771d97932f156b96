import { useLocale } from "../../../shared/locale";
import type { MeetingRecurrence } from "../meetingRecords";
import { systemTimeZone, withFrequency } from "./meetingCommand";

export interface RecurrenceFieldsProps {
  value: MeetingRecurrence | null;
  onChange: (value: MeetingRecurrence | null) => void;
}

interface BoundedNumberProps {
  label: string;
  min: number;
  max: number;
  value: number;
  onChange: (value: number) => void;
}

// A whole number kept within its bounds; an unreadable entry keeps the value.
function BoundedNumber({ label, min, max, value, onChange }: BoundedNumberProps) {
  return (
    <label>
      {label}
      <input
        type="number"
        min={min}
        max={max}
        value={value}
        onChange={(event) => {
          const given = Number(event.target.value);
          onChange(Number.isFinite(given) ? Math.min(max, Math.max(min, Math.round(given))) : value);
        }}
      />
    </label>
  );
}

export function RecurrenceFields({ value, onChange }: RecurrenceFieldsProps) {
  const { t } = useLocale();
  return (
    <fieldset className="workspace-meetings__recurrence">
      <label>
        {t("Wiederholung", "Repeat", "Repetición")}
        <select value={value?.frequency ?? "none"} onChange={(event) => onChange(withFrequency(value, event.target.value, systemTimeZone()))}>
          <option value="none">{t("Einmalig", "Does not repeat", "No se repite")}</option>
          <option value="daily">{t("Täglich", "Daily", "Diariamente")}</option>
          <option value="weekly">{t("Wöchentlich", "Weekly", "Semanalmente")}</option>
          <option value="monthly">{t("Monatlich", "Monthly", "Mensualmente")}</option>
        </select>
      </label>
      {value ? (
        <>
          <BoundedNumber label={t("Intervall", "Interval", "Intervalo")} min={1} max={12} value={value.interval} onChange={(interval) => onChange({ ...value, interval })} />
          <BoundedNumber
            label={t("Anzahl Termine (2–24)", "Occurrences (2–24)", "Número de citas (2–24)")}
            min={2}
            max={24}
            value={value.count}
            onChange={(count) => onChange({ ...value, count })}
          />
          <p className="muted">
            {value.timeZone} ·{" "}
            {t(
              "Viele Einladungen können die maximale Serienlänge reduzieren. Channel-Mitglieder können auch ohne Einladung beitreten.",
              "Many invitations may reduce the series limit. Channel members can join without an invitation.",
              "Muchas invitaciones pueden reducir el límite de la serie. Los miembros del canal pueden unirse sin invitación.",
            )}
          </p>
        </>
      ) : null}
    </fieldset>
  );
}
