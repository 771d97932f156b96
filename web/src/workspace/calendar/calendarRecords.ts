// The calendar's records as the Workspace API sends them.

export type CalendarSource = "workspace" | "wiki" | "meeting" | "task";
export type ConnectorMode = "disabled" | "readOnly" | "bidirectional";
export type CalendarTarget = "workspace" | "wiki";

export interface CalendarEvent {
  eventId: string;
  occurrenceId: string;
  source: CalendarSource | string;
  title: string;
  description: string;
  location: string;
  startsAtUtc: string;
  endsAtUtc: string;
  allDay: boolean;
  canEdit: boolean;
  category: string;
  recurrenceRule: string;
  attendeeMembershipIds: string[];
  version: number;
  seriesStartsAtUtc: string;
}

export interface CalendarConnector {
  available: boolean;
  displayName: string;
  health: string;
  mode: ConnectorMode | string;
  version: number;
}

export interface CalendarWeek {
  items: CalendarEvent[];
  connector: CalendarConnector | null;
}

type Text = [german: string, english: string, spanish: string];

export function sourceLabel(source: string): Text {
  if (source === "wiki") return ["Fenro Wiki", "Fenro Wiki", "Fenro Wiki"];
  if (source === "meeting") return ["Workspace-Meeting", "Workspace meeting", "Reunión del workspace"];
  if (source === "task") return ["Fällige Aufgabe", "Due task", "Tarea pendiente"];
  return ["Tavelo Workspace", "Tavelo Workspace", "Tavelo Workspace"];
}

export const isRecurring = (event: Pick<CalendarEvent, "recurrenceRule">) => (event.recurrenceRule ?? "").trim() !== "";
