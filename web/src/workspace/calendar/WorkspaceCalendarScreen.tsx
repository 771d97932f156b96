import { useCallback, useEffect, useId, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { isoToLocalDateTimeValue, localDateTimeValue } from "../localDateTime";
import { useWorkspaces, workspaceErrorText } from "../workspaceStore";
import { deleteEvent, exportYear, readWeek, saveEvent, setConnectorMode } from "./calendarApi";
import type { EventFields } from "./calendarApi";
import { isRecurring, sourceLabel } from "./calendarRecords";
import type { CalendarEvent, CalendarWeek, ConnectorMode } from "./calendarRecords";
import { addDays, weekEndOf, weekStartOf } from "./calendarWeek";

type Busy = "load" | "save" | "delete" | "connector" | "export" | null;

const HOUR = 3_600_000;
export const TITLE_MAX = 200;
const LOCATION_MAX = 240;
const DESCRIPTION_MAX = 2000;

function newEventFields(now = Date.now()): EventFields {
  return {
    title: "",
    description: "",
    location: "",
    start: localDateTimeValue(new Date(now + HOUR)),
    end: localDateTimeValue(new Date(now + 2 * HOUR)),
    allDay: false,
    target: "workspace",
  };
}

function fieldsOf(event: CalendarEvent): EventFields {
  return {
    title: event.title,
    description: event.description ?? "",
    location: event.location ?? "",
    start: isoToLocalDateTimeValue(event.startsAtUtc),
    end: isoToLocalDateTimeValue(event.endsAtUtc),
    allDay: event.allDay,
    target: event.source === "wiki" ? "wiki" : "workspace",
  };
}

export function WorkspaceCalendarScreen() {
  const { t, languageTag } = useLocale();
  const ids = useId();
  const { activeWorkspace, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const isAdmin = activeWorkspace?.role === "owner" || activeWorkspace?.role === "admin";

  const [weekStart, setWeekStart] = useState(() => weekStartOf(new Date()));
  const [week, setWeek] = useState<CalendarWeek | null>(null);
  const [edited, setEdited] = useState<CalendarEvent | null>(null);
  const [fields, setFields] = useState<EventFields>(() => newEventFields());
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState("");

  const current = useRef(workspaceId);
  current.current = workspaceId;
  const loadSeq = useRef(0);

  const resetForm = () => {
    setEdited(null);
    setFields(newEventFields());
  };

  const load = useCallback(async () => {
    if (!workspaceId) return;
    const seq = ++loadSeq.current;
    setBusy("load");
    try {
      const reply = await readWeek(workspaceRequest, workspaceId, weekStart);
      if (seq === loadSeq.current && current.current === workspaceId) setWeek(reply);
    } catch (failure) {
      if (seq === loadSeq.current && current.current === workspaceId) setError(workspaceErrorText(failure));
    } finally {
      if (seq === loadSeq.current) setBusy((marker) => (marker === "load" ? null : marker));
    }
  }, [workspaceId, workspaceRequest, weekStart]);

  useEffect(() => {
    setWeek(null);
    setError("");
    setBusy(null);
    setEdited(null);
    setFields(newEventFields());
  }, [workspaceId]);

  useEffect(() => {
    void load();
  }, [load]);

  // One action at a time; its answer counts only while the same workspace is shown.
  const run = async (marker: Exclude<Busy, null>, action: () => Promise<unknown>, done: () => void) => {
    const started = workspaceId;
    setBusy(marker);
    setError("");
    try {
      await action();
      if (current.current === started) done();
    } catch (failure) {
      if (current.current === started) setError(marker === "export" ? errorText(failure) : workspaceErrorText(failure));
    } finally {
      if (current.current === started) setBusy((value) => (value === marker ? null : value));
    }
  };

  const canSave = fields.title.trim().length >= 2 && busy === null && fields.start !== "" && fields.end !== "";
  const save = () => {
    if (!canSave) return;
    void run("save", () => saveEvent(workspaceRequest, workspaceId, fields, edited), () => {
      resetForm();
      void load();
    });
  };

  const remove = () => {
    if (!edited || busy !== null) return;
    // The request names the series start, so the service may remove every occurrence.
    const question = isRecurring(edited)
      ? t(
          `„${edited.title}“ gehört zu einer Serie. Wirklich löschen? Dabei kann die ganze Serie gelöscht werden.`,
          `“${edited.title}” is part of a series. Really delete it? This may delete the whole series.`,
          `«${edited.title}» forma parte de una serie. ¿Eliminarlo? Puede eliminarse toda la serie.`,
        )
      : t(`„${edited.title}“ wirklich löschen?`, `Really delete “${edited.title}”?`, `¿Eliminar «${edited.title}»?`);
    if (!window.confirm(question)) return;
    const event = edited;
    void run("delete", () => deleteEvent(workspaceRequest, workspaceId, event), () => {
      resetForm();
      void load();
    });
  };

  const connector = week?.connector ?? null;
  const changeMode = (mode: ConnectorMode) => {
    if (!connector || busy === "connector") return;
    void run("connector", () => setConnectorMode(workspaceRequest, workspaceId, connector, mode), () => void load());
  };

  const exportCalendar = () => {
    if (busy !== null) return;
    void run("export", () => exportYear(workspaceId, weekStart), () => {});
  };

  const open = (event: CalendarEvent) => {
    if (!event.canEdit) return;
    setEdited(event);
    setFields(fieldsOf(event));
  };

  const set = (patch: Partial<EventFields>) => setFields((previous) => ({ ...previous, ...patch }));
  const showTarget = isAdmin && edited === null && connector?.mode === "bidirectional";
  const items = week?.items ?? [];
  const weekLabel = `${weekStart.toLocaleDateString(languageTag)} – ${new Date(weekEndOf(weekStart).getTime() - 1).toLocaleDateString(languageTag)}`;

  return (
    <div className="workspace-calendar">
      <header className="workspace-calendar__header">
        <div>
          <h2>{t("Workspace-Kalender", "Workspace calendar", "Calendario del workspace")}</h2>
          <p className="muted">{weekLabel}</p>
        </div>
        <div className="workspace-calendar__navigation">
          <button type="button" onClick={() => setWeekStart(addDays(weekStart, -7))}>
            {t("Vorherige Woche", "Previous week", "Semana anterior")}
          </button>
          <button type="button" onClick={() => setWeekStart(weekStartOf(new Date()))}>
            {t("Heute", "Today", "Hoy")}
          </button>
          <button type="button" onClick={() => setWeekStart(addDays(weekStart, 7))}>
            {t("Nächste Woche", "Next week", "Semana siguiente")}
          </button>
          <button type="button" disabled={busy !== null} onClick={exportCalendar}>
            .ics
          </button>
        </div>
      </header>
      {error ? (
        <p className="workspace-error" role="alert">
          {error}
        </p>
      ) : null}
      {connector?.available ? (
        <div className="workspace-calendar__connector" role="status">
          <span>
            {connector.displayName} · {connector.health}
          </span>
          {isAdmin ? (
            <label>
              {t("Teamkalender-Verbindung", "Team calendar connection", "Conexión del calendario del equipo")}
              <select value={connector.mode} disabled={busy === "connector"} onChange={(e) => changeMode(e.target.value as ConnectorMode)}>
                <option value="disabled">{t("Aus", "Off", "Desactivada")}</option>
                <option value="readOnly">{t("Nur lesen", "Read only", "Solo lectura")}</option>
                <option value="bidirectional">{t("Bearbeiten", "Edit", "Edición")}</option>
              </select>
            </label>
          ) : null}
        </div>
      ) : null}
      <div className="workspace-calendar__body">
        <section className="workspace-calendar__week" aria-label={weekLabel}>
          {items.length === 0 && busy !== "load" ? (
            <div className="workspace-calendar__empty">
              <p>{t("Keine Termine", "No events", "Sin eventos")}</p>
              <p className="muted">{t("Diese Woche ist noch frei.", "This week is still free.", "Esta semana aún está libre.")}</p>
            </div>
          ) : null}
          {items.map((event) => (
            <button
              key={event.occurrenceId}
              type="button"
              className="workspace-calendar-card"
              data-source={event.source}
              disabled={!event.canEdit}
              aria-pressed={edited?.occurrenceId === event.occurrenceId}
              onClick={() => open(event)}
            >
              <span className="workspace-calendar-card__source">{t(...sourceLabel(event.source))}</span>
              <strong>{event.title}</strong>
              <span>
                {new Date(event.startsAtUtc).toLocaleString(languageTag, {
                  weekday: "short",
                  day: "numeric",
                  month: "short",
                  hour: "2-digit",
                  minute: "2-digit",
                })}
              </span>
              {event.location ? <span className="muted">{event.location}</span> : null}
            </button>
          ))}
        </section>
        <form
          className="workspace-calendar__form"
          onSubmit={(event) => {
            event.preventDefault();
            save();
          }}
        >
          <h3>{edited ? t("Termin bearbeiten", "Edit event", "Editar evento") : t("Termin anlegen", "Create event", "Crear evento")}</h3>
          <label htmlFor={`${ids}-title`}>{t("Titel", "Title", "Título")}</label>
          <input id={`${ids}-title`} required maxLength={TITLE_MAX} value={fields.title} onChange={(e) => set({ title: e.target.value })} />
          <label htmlFor={`${ids}-location`}>{t("Ort oder Link", "Location or link", "Lugar o enlace")}</label>
          <input id={`${ids}-location`} maxLength={LOCATION_MAX} value={fields.location} onChange={(e) => set({ location: e.target.value })} />
          <label htmlFor={`${ids}-description`}>{t("Beschreibung", "Description", "Descripción")}</label>
          <textarea
            id={`${ids}-description`}
            maxLength={DESCRIPTION_MAX}
            value={fields.description}
            onChange={(e) => set({ description: e.target.value })}
          />
          <label htmlFor={`${ids}-start`}>{t("Beginn", "Start", "Inicio")}</label>
          <input id={`${ids}-start`} type="datetime-local" required value={fields.start} onChange={(e) => set({ start: e.target.value })} />
          <label htmlFor={`${ids}-end`}>{t("Ende", "End", "Fin")}</label>
          <input id={`${ids}-end`} type="datetime-local" required value={fields.end} onChange={(e) => set({ end: e.target.value })} />
          <label className="workspace-calendar__all-day">
            <input type="checkbox" checked={fields.allDay} onChange={(e) => set({ allDay: e.target.checked })} />
            {t("Ganztägig", "All day", "Todo el día")}
          </label>
          {showTarget ? (
            <>
              <label htmlFor={`${ids}-target`}>{t("Zielkalender", "Destination calendar", "Calendario de destino")}</label>
              <select id={`${ids}-target`} value={fields.target} onChange={(e) => set({ target: e.target.value as EventFields["target"] })}>
                <option value="workspace">Tavelo Workspace</option>
                <option value="wiki">{t("Fenro Wiki Teamkalender", "Fenro Wiki team calendar", "Calendario de equipo de Fenro Wiki")}</option>
              </select>
            </>
          ) : null}
          <div className="workspace-calendar__actions">
            <button type="submit" className="primary-button" disabled={!canSave}>
              {t("Speichern", "Save", "Guardar")}
            </button>
            {edited ? (
              <>
                <button type="button" className="danger-button" disabled={busy !== null} onClick={remove}>
                  {t("Löschen", "Delete", "Eliminar")}
                </button>
                <button type="button" onClick={resetForm}>
                  {t("Abbrechen", "Cancel", "Cancelar")}
                </button>
              </>
            ) : null}
          </div>
        </form>
      </div>
    </div>
  );
}
