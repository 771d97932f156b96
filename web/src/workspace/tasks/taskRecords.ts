// Tasks and projects as the Workspace API sends them, with their labels and colours.

export const TASK_STATUSES = ["todo", "inProgress", "blocked", "done", "cancelled"] as const;
export type TaskStatus = (typeof TASK_STATUSES)[number];
export const TASK_PRIORITIES = ["low", "normal", "high", "urgent"] as const;
export type TaskPriority = (typeof TASK_PRIORITIES)[number];
export const TASK_LINK_KINDS = ["message", "file", "meeting", "calendarEvent", "wiki"] as const;
export type TaskLinkKind = (typeof TASK_LINK_KINDS)[number];

export interface ChecklistItem {
  checklistItemId: string;
  completed: boolean;
  text: string;
}

export interface TaskLink {
  kind: TaskLinkKind | string;
  entityId: string;
  label: string;
}

export interface WorkspaceTask {
  taskId: string;
  projectId: string | null;
  title: string;
  description: string;
  status: TaskStatus | string;
  priority: TaskPriority | string;
  assigneeMembershipIds: string[];
  dueAtUtc: string | null;
  checklist: ChecklistItem[];
  links: TaskLink[];
  createdByMembershipId: string;
  version: number;
}

export interface WorkspaceProject {
  projectId: string;
  name: string;
  description: string;
  color: string;
  archived: boolean;
  createdByMembershipId: string;
  version: number;
}

type Raw = Partial<WorkspaceTask> & { taskId: string };

export function normalizeTask(raw: Raw): WorkspaceTask {
  return {
    ...(raw as WorkspaceTask),
    projectId: raw.projectId ?? null,
    title: raw.title ?? "",
    description: raw.description ?? "",
    dueAtUtc: raw.dueAtUtc ?? null,
    assigneeMembershipIds: Array.isArray(raw.assigneeMembershipIds) ? raw.assigneeMembershipIds : [],
    checklist: Array.isArray(raw.checklist) ? raw.checklist : [],
    links: Array.isArray(raw.links) ? raw.links : [],
  };
}

export const isOpenStatus = (status: string) => status !== "done" && status !== "cancelled";

export function isOverdue(task: Pick<WorkspaceTask, "dueAtUtc" | "status">, now: number): boolean {
  if (!task.dueAtUtc || !isOpenStatus(task.status)) return false;
  const due = Date.parse(task.dueAtUtc);
  return Number.isFinite(due) && due < now;
}

export const PROJECT_COLORS = {
  coral: "#e76650",
  violet: "#7657c7",
  blue: "#3687c9",
  green: "#2c9a6b",
} as const;
export type ProjectColorKey = keyof typeof PROJECT_COLORS;

const LEGACY_COLORS: Record<string, ProjectColorKey> = {
  "#ea5d4e": "coral",
  "#e76650": "coral",
  "#7c3aed": "violet",
  "#7657c7": "violet",
  "#2563eb": "blue",
  "#3687c9": "blue",
  "#16a34a": "green",
  "#2c9a6b": "green",
};

export function projectColorKey(stored: string | null | undefined): ProjectColorKey {
  const value = (stored ?? "").trim().toLowerCase();
  if (Object.hasOwn(PROJECT_COLORS, value)) return value as ProjectColorKey;
  return Object.hasOwn(LEGACY_COLORS, value) ? LEGACY_COLORS[value] : "coral";
}

type Text = [german: string, english: string, spanish: string];

export const STATUS_LABELS: Record<TaskStatus, Text> = {
  todo: ["Offen", "To do", "Pendiente"],
  inProgress: ["In Arbeit", "In progress", "En curso"],
  blocked: ["Blockiert", "Blocked", "Bloqueada"],
  done: ["Erledigt", "Done", "Hecha"],
  cancelled: ["Abgebrochen", "Cancelled", "Cancelada"],
};

export const PRIORITY_LABELS: Record<TaskPriority, Text> = {
  low: ["Niedrig", "Low", "Baja"],
  normal: ["Normal", "Normal", "Normal"],
  high: ["Hoch", "High", "Alta"],
  urgent: ["Dringend", "Urgent", "Urgente"],
};

export const LINK_KIND_LABELS: Record<TaskLinkKind, Text> = {
  message: ["Nachricht", "Message", "Mensaje"],
  file: ["Datei", "File", "Archivo"],
  meeting: ["Meeting", "Meeting", "Reunión"],
  calendarEvent: ["Kalendereintrag", "Calendar event", "Evento del calendario"],
  wiki: ["Wiki", "Wiki", "Wiki"],
};

export const COLOR_LABELS: Record<ProjectColorKey, Text> = {
  coral: ["Koralle", "Coral", "Coral"],
  violet: ["Violett", "Violet", "Violeta"],
  blue: ["Blau", "Blue", "Azul"],
  green: ["Grün", "Green", "Verde"],
};

// A label of a known value; an unknown value from the service is shown as it came.
export function labelOf(labels: Record<string, Text>, value: string, t: (...text: Text) => string): string {
  const text = Object.hasOwn(labels, value) ? labels[value] : undefined;
  return text ? t(...text) : value;
}
