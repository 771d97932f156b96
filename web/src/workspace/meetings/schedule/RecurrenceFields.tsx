import { useId, useRef, useState } from "react";

import { useLocale } from "../../../shared/locale";
import type { MeetingRecurrence } from "../meetingRecords";
import { COUNT_RANGE, INTERVAL_RANGE, systemTimeZone, withFrequency, withinRange } from "./meetingCommand";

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

// A whole number within its bounds. What is typed stays as typed while the field is edited
// (every keystroke clamped would turn "10" into 20); the form refuses an out-of-range entry
// on submit, and leaving the field brings it into range, both with the reason.
function BoundedNumber({ label, min, max, value, onChange }: BoundedNumberProps) {
  const { t } = useLocale();
  const noteId = useId();
  const [editing, setEditing] = useState<string | null>(null);
  const [clamped, setClamped] = useState(false);
  const before = useRef(value);
  const text = editing ?? String(value);
  const typed = text.trim() === "" ? Number.NaN : Number(text);
  const refused = clamped || !withinRange(typed, { min, max });
  return (
    <>
      <label>
        {label}
        <input
        type="number"
        min={min}
        max={max}
        value={text}
        aria-invalid={refused ? "true" : undefined}
        aria-describedby={refused ? noteId : undefined}
        onFocus={() => {
          before.current = value;
          setEditing(String(value));
        }}
        onChange={(event) => {
          setEditing(event.target.value);
          setClamped(false);
          const given = event.target.value.trim() === "" ? Number.NaN : Number(event.target.value);
          onChange(given);
        }}
        onBlur={() => {
          setEditing(null);
          const kept = Number.isFinite(typed) ? Math.min(max, Math.max(min, Math.round(typed))) : before.current;
          setClamped(kept !== typed);
          if (kept !== value) onChange(kept);
        }}
        />
      </label>
      {refused ? (
        <span id={noteId} className="workspace-error" role="status">
          {t(`Erlaubt sind ganze Zahlen von ${min} bis ${max}.`, `Allowed are whole numbers from ${min} to ${max}.`, `Se permiten números enteros de ${min} a ${max}.`)}
        </span>
      ) : null}
    </>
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
          <BoundedNumber
            label={t("Intervall", "Interval", "Intervalo")}
            {...INTERVAL_RANGE}
            value={value.interval}
            onChange={(interval) => onChange({ ...value, interval })}
          />
          <BoundedNumber
            label={t("Anzahl Termine (2–24)", "Occurrences (2–24)", "Número de citas (2–24)")}
            {...COUNT_RANGE}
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
