// The Workspace API calls of the calendar area and the native export of one year.
import { invokeCommand } from "../../shared/bridge";
import type { WorkspaceRequest } from "../pagedRead";
import { workspacePath } from "../workspaceCommands";
import { localDateTimeValueToIso } from "../localDateTime";
import type { CalendarConnector, CalendarEvent, CalendarTarget, CalendarWeek, ConnectorMode } from "./calendarRecords";
import { oneYearAfter, weekEndOf } from "./calendarWeek";

const calendarPath = (workspaceId: string) => `${workspacePath(workspaceId)}/calendar`;
const eventPath = (workspaceId: string, eventId: string) => `${calendarPath(workspaceId)}/events/${encodeURIComponent(eventId)}`;

export async function readWeek(request: WorkspaceRequest, workspaceId: string, weekStart: Date): Promise<CalendarWeek> {
  const from = encodeURIComponent(weekStart.toISOString());
  const to = encodeURIComponent(weekEndOf(weekStart).toISOString());
  const reply = await request<Partial<CalendarWeek> | null>("GET", `${calendarPath(workspaceId)}?fromUtc=${from}&toUtc=${to}`);
  return { items: Array.isArray(reply?.items) ? reply.items : [], connector: reply?.connector ?? null };
}

export interface EventFields {
  title: string;
  description: string;
  location: string;
  // Local date-time values.
  start: string;
  end: string;
  allDay: boolean;
  target: CalendarTarget;
}

export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}

// The body of a create or update, in the service's field order; an edited occurrence keeps
// its series' fields and names the series start.
export function eventBody(fields: EventFields, edited: CalendarEvent | null, clientRequestId = crypto.randomUUID()) {
  return {
    title: fields.title,
    description: fields.description,
    location: fields.location,
    category: edited?.category ?? "meeting",
    startsAtUtc: localDateTimeValueToIso(fields.start),
    endsAtUtc: localDateTimeValueToIso(fields.end),
    allDay: fields.allDay,
    timeZone: systemTimeZone(),
    recurrenceRule: edited?.recurrenceRule ?? "",
    attendeeMembershipIds: edited?.attendeeMembershipIds ?? [],
    target: fields.target,
    expectedVersion: edited?.version ?? 0,
    originalStartsAtUtc: edited?.seriesStartsAtUtc ?? null,
    clientRequestId,
  };
}

export function saveEvent(request: WorkspaceRequest, workspaceId: string, fields: EventFields, edited: CalendarEvent | null) {
  const body = eventBody(fields, edited);
  return edited
    ? request<CalendarEvent>("PUT", eventPath(workspaceId, edited.eventId), body)
    : request<CalendarEvent>("POST", `${calendarPath(workspaceId)}/events`, body);
}

export function deleteEvent(request: WorkspaceRequest, workspaceId: string, event: CalendarEvent) {
  return request("DELETE", eventPath(workspaceId, event.eventId), {
    startsAtUtc: event.seriesStartsAtUtc,
    expectedVersion: event.version,
    clientRequestId: crypto.randomUUID(),
  });
}

export function setConnectorMode(request: WorkspaceRequest, workspaceId: string, connector: CalendarConnector, mode: ConnectorMode) {
  return request("PUT", `${calendarPath(workspaceId)}/connector`, {
    mode,
    expectedVersion: connector.version,
    clientRequestId: crypto.randomUUID(),
  });
}

// The native side downloads the year's .ics and opens it with the default calendar application.
export function exportYear(workspaceId: string, weekStart: Date): Promise<unknown> {
  return invokeCommand("tavelo_workspace_open_full_calendar", {
    workspaceId,
    fromUtc: weekStart.toISOString(),
    toUtc: oneYearAfter(weekStart).toISOString(),
  });
}
