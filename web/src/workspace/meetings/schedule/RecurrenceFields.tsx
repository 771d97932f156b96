import { useLocale } from "../../../app/locale";
import type { MeetingRecurrence } from "../meetingRecords";
import { systemTimeZone, withFrequency } from "./meetingCommand";

export interface RecurrenceFieldsProps {
  value: MeetingRecurrence | null;
  onChange: (value: MeetingRecurrence | null) => void;
}

const clamp = (value: number, low: number, high: number, fallback: number) =>
  Number.isFinite(value) ? Math.min(high, Math.max(low, Math.round(value))) : fallback;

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
          <label>
            {t("Intervall", "Interval", "Intervalo")}
            <input
              type="number"
              min={1}
              max={12}
              value={value.interval}
              onChange={(event) => onChange({ ...value, interval: clamp(Number(event.target.value), 1, 12, value.interval) })}
            />
          </label>
          <label>
            {t("Anzahl Termine (2–24)", "Occurrences (2–24)", "Número de citas (2–24)")}
            <input
              type="number"
              min={2}
              max={24}
              value={value.count}
              onChange={(event) => onChange({ ...value, count: clamp(Number(event.target.value), 2, 24, value.count) })}
            />
          </label>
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
