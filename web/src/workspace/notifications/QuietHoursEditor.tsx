import { useMemo, useState } from "react";

import { useLocale } from "../../shared/locale";
import { quietHoursBlockAll, WEEKDAYS } from "./quietHours";
import type { QuietHours } from "./quietHours";

export interface QuietHoursEditorProps {
  value: QuietHours | null;
  busy: boolean;
  onSave: (value: QuietHours | null) => void;
}

const FALLBACK_ZONES = ["Europe/Berlin", "Europe/London", "America/New_York", "America/Los_Angeles", "Asia/Tokyo", "Australia/Sydney"];
// Monday first; 2024-01-01 was a Monday, used only for the short weekday names.
const DISPLAY_ORDER = [1, 2, 3, 4, 5, 6, 0];

const systemZone = () => Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";

function zoneList(current: string): string[] {
  const supported = (Intl as { supportedValuesOf?: (key: string) => string[] }).supportedValuesOf?.("timeZone") ?? [];
  const zones = supported.length > 0 ? supported : FALLBACK_ZONES;
  return [...new Set([...zones, current, "UTC"])].sort();
}

const toClock = (minute: number) => `${String(Math.floor(minute / 60)).padStart(2, "0")}:${String(minute % 60).padStart(2, "0")}`;
function fromClock(text: string): number | null {
  const match = /^(\d{2}):(\d{2})$/.exec(text);
  if (!match) return null;
  const [hours, minutes] = [Number(match[1]), Number(match[2])];
  return hours < 24 && minutes < 60 ? hours * 60 + minutes : null;
}

export function QuietHoursEditor({ value, busy, onSave }: QuietHoursEditorProps) {
  const { t, languageTag } = useLocale();
  const [enabled, setEnabled] = useState(value !== null);
  const [zone, setZone] = useState(() => (typeof value?.timeZoneId === "string" && value.timeZoneId) || systemZone());
  const [start, setStart] = useState(() => toClock(Number.isInteger(value?.startMinute) ? (value?.startMinute ?? 1320) % 1440 : 1320));
  const [end, setEnd] = useState(() => toClock(Number.isInteger(value?.endMinute) ? (value?.endMinute ?? 420) % 1440 : 420));
  const [days, setDays] = useState<string[]>(() => (Array.isArray(value?.daysOfWeek) ? value.daysOfWeek : [...WEEKDAYS]));
  const zones = useMemo(() => zoneList(zone), [zone]);
  const dayName = useMemo(() => new Intl.DateTimeFormat(languageTag, { weekday: "short", timeZone: "UTC" }), [languageTag]);

  const startMinute = fromClock(start);
  const endMinute = fromClock(end);
  const canSave =
    !busy && (!enabled || (startMinute !== null && endMinute !== null && startMinute !== endMinute && days.length > 0 && zone.trim() !== ""));
  // The stored record holds every desktop notification back until it is saved anew.
  const storedInvalid = quietHoursBlockAll(value);

  return (
    <section className="workspace-quiet-hours" aria-label={t("Ruhezeiten", "Quiet hours", "Horas de silencio")}>
      <h3>{t("Ruhezeiten", "Quiet hours", "Horas de silencio")}</h3>
      <p className="muted">
        {t(
          "Benachrichtigungen pausieren regelmäßig. Neue Aktivitäten bleiben im Posteingang.",
          "Pause notifications on a schedule. New activity stays in your inbox.",
          "Pausa las notificaciones con un horario. La nueva actividad permanece en tu bandeja.",
        )}
      </p>
      {storedInvalid && (
        <p className="workspace-notification-warning" role="alert">
          {t(
            "Die gespeicherten Ruhezeiten sind ungültig. Desktop-Mitteilungen bleiben pausiert, bis du gültige Ruhezeiten speicherst oder sie deaktivierst.",
            "The saved quiet hours are not valid. Desktop notifications stay paused until you save valid quiet hours or turn them off.",
            "Las horas de silencio guardadas no son válidas. Las notificaciones de escritorio siguen en pausa hasta que guardes unas válidas o las desactives.",
          )}
        </p>
      )}
      <label>
        <input type="checkbox" checked={enabled} onChange={(event) => setEnabled(event.target.checked)} />
        {t("Ruhezeiten aktivieren", "Enable quiet hours", "Activar horas de silencio")}
      </label>
      {enabled && (
        <>
          <label>
            {t("Zeitzone", "Time zone", "Zona horaria")}
            <select value={zone} onChange={(event) => setZone(event.target.value)}>
              {zones.map((item) => (
                <option key={item} value={item}>{item.replaceAll("_", " ")}</option>
              ))}
            </select>
          </label>
          <label>
            {t("Beginn", "Start", "Inicio")}
            <input type="time" value={start} onChange={(event) => setStart(event.target.value)} />
          </label>
          <label>
            {t("Ende", "End", "Fin")}
            <input type="time" value={end} onChange={(event) => setEnd(event.target.value)} />
          </label>
          <fieldset>
            <legend>{t("Starttage", "Start days", "Días de inicio")}</legend>
            {DISPLAY_ORDER.map((index) => {
              const day = WEEKDAYS[index];
              return (
                <label key={day}>
                  <input
                    type="checkbox"
                    checked={days.includes(day)}
                    onChange={(event) =>
                      setDays((list) => (event.target.checked ? [...list, day] : list.filter((item) => item !== day)))
                    }
                  />
                  {dayName.format(new Date(Date.UTC(2024, 0, index === 0 ? 7 : index)))}
                </label>
              );
            })}
          </fieldset>
          <p className="muted">
            {t(
              "Bei einem Zeitraum über Mitternacht gilt der gewählte Starttag.",
              "An overnight period belongs to the selected start day.",
              "Un periodo que pasa la medianoche pertenece al día de inicio elegido.",
            )}
          </p>
        </>
      )}
      <button
        type="button"
        disabled={!canSave}
        onClick={() =>
          onSave(enabled && startMinute !== null && endMinute !== null ? { timeZoneId: zone, startMinute, endMinute, daysOfWeek: days } : null)
        }
      >
        {t("Ruhezeiten speichern", "Save quiet hours", "Guardar horas de silencio")}
      </button>
    </section>
  );
}
