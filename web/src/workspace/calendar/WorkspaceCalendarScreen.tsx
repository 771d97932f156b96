import { useEffect, useId, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { scopeKeyText } from "../../shared/async/taskScope";
import type { ScopedRun } from "../../shared/async/taskScope";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { isoToLocalDateTimeValue, localDateTimeValue } from "../localDateTime";
import { useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
import { deleteEvent, exportYear, readWeek, saveEvent, setConnectorMode } from "./calendarApi";
import type { EventFields } from "./calendarApi";
import { isRecurring, sourceLabel } from "./calendarRecords";
import type { CalendarEvent, CalendarWeek, ConnectorMode } from "./calendarRecords";
import { addDays, weekEndOf, weekStartOf } from "./calendarWeek";

type Action = "save" | "delete" | "connector" | "export";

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
  const failureText = useShownFailure();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const isAdmin = activeWorkspace?.role === "owner" || activeWorkspace?.role === "admin";

  const [weekStart, setWeekStart] = useState(() => weekStartOf(new Date()));
  // A reply belongs to the workspace and week it was read for: another week shown meanwhile
  // never shows it, also while its own read runs or after that read failed.
  const [reply, setReply] = useState<{ key: string; week: CalendarWeek } | null>(null);
  const weekKey = scopeKeyText([workspaceId, weekStart.getTime()]);
  const week = reply?.key === weekKey ? reply.week : null;
  const [edited, setEdited] = useState<CalendarEvent | null>(null);
  const [fields, setFields] = useState<EventFields>(() => newEventFields());
  const [loading, setLoading] = useState(false);
  // An action's failure and the week read's failure, each cleared by its next attempt.
  const [error, setError] = useState("");
  const [readError, setReadError] = useState("");
  // Asking for the shown week again: the read takes whatever week is shown when it starts.
  const [reads, setReads] = useState(0);
  const readAgain = () => setReads((count) => count + 1);

  // Week reads of this workspace, the latest one only; actions one at a time, each ignored once
  // the workspace changed.
  const scope = useTaskScope(workspaceId);
  const actions = useSingleFlight(workspaceId);
  const busy = loading || actions.busy;

  // Counts what the user put into the form (an event opened, a reset): a save or delete that
  // ends later resets the form only while it still holds what was sent.
  const formFill = useRef(0);
  const resetForm = () => {
    formFill.current += 1;
    setEdited(null);
    setFields(newEventFields());
  };
  const resetIfStill = (fill: number) => {
    if (formFill.current === fill) resetForm();
  };

  useEffect(() => {
    setReply(null);
    setError("");
    setReadError("");
    setEdited(null);
    setFields(newEventFields());
  }, [workspaceId]);

  useEffect(() => {
    if (!workspaceId) return;
    setLoading(true);
    const key = scopeKeyText([workspaceId, weekStart.getTime()]);
    setReadError("");
    scope.run(() => readWeek(workspaceRequest, workspaceId, weekStart), { lane: "week" }).then(
      (result) => {
        if (!result.current) return;
        setReply({ key, week: result.value });
        setLoading(false);
      },
      (failure: unknown) => {
        setReadError(failureText(failure));
        setLoading(false);
      },
    );
  }, [scope, workspaceId, workspaceRequest, weekStart, reads, failureText]);

  const run = (name: Action, action: () => Promise<unknown>, done: (run: ScopedRun) => void) =>
    actions.run(name, async (scoped) => {
      setError("");
      try {
        await action();
        if (scoped.isCurrent()) done(scoped);
      } catch (failure) {
        if (scoped.isCurrent()) setError(name === "export" ? readableFailure(failure, t) : failureText(failure));
      }
    });

  const connector = week?.connector ?? null;
  const showTarget = isAdmin && edited === null && connector?.mode === "bidirectional";
  const canSave = fields.title.trim().length >= 2 && !busy && fields.start !== "" && fields.end !== "";
  const save = () => {
    if (!canSave) return;
    // A new event goes to the wiki calendar only while that choice is offered; an edited one
    // stays where it is.
    const sent = edited || showTarget ? fields : { ...fields, target: "workspace" as const };
    const fill = formFill.current;
    void run("save", () => saveEvent(workspaceRequest, workspaceId, sent, edited), () => {
      resetIfStill(fill);
      readAgain();
    });
  };

  const remove = () => {
    if (!edited || busy) return;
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
    const fill = formFill.current;
    void run("delete", () => deleteEvent(workspaceRequest, workspaceId, event), () => {
      resetIfStill(fill);
      readAgain();
    });
  };

  const changeMode = (mode: ConnectorMode) => {
    if (!connector) return;
    void run("connector", () => setConnectorMode(workspaceRequest, workspaceId, connector, mode), readAgain);
  };

  const exportCalendar = () => {
    if (busy) return;
    void run("export", () => exportYear(workspaceId, weekStart), () => {});
  };

  const open = (event: CalendarEvent) => {
    if (!event.canEdit) return;
    formFill.current += 1;
    setEdited(event);
    setFields(fieldsOf(event));
  };

  const set = (patch: Partial<EventFields>) => setFields((previous) => ({ ...previous, ...patch }));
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
          <button type="button" disabled={busy} onClick={exportCalendar}>
            .ics
          </button>
        </div>
      </header>
      {[error, readError].filter((text, index, texts) => text !== "" && texts.indexOf(text) === index).map((text) => (
        <p key={text} className="workspace-error" role="alert">
          {text}
        </p>
      ))}
      {connector?.available ? (
        <div className="workspace-calendar__connector" role="status">
          <span>
            {connector.displayName} · {connector.health}
          </span>
          {isAdmin ? (
            <label>
              {t("Teamkalender-Verbindung", "Team calendar connection", "Conexión del calendario del equipo")}
              <select value={connector.mode} disabled={actions.isBusy("connector")} onChange={(e) => changeMode(e.target.value as ConnectorMode)}>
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
          {week !== null && items.length === 0 && !loading ? (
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
                <button type="button" className="danger-button" disabled={busy} onClick={remove}>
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
