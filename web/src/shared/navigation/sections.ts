// The part of a workspace a navigation request points at.
export type WorkspaceArea =
  | "workspace"
  | "notifications"
  | "admin"
  | "channel"
  | "conversation"
  | "meeting"
  | "file"
  | "task";

export type PersonalSection = "chats" | "account" | "channels" | "library" | "workspaces";
export type WorkspaceSection =
  | "chats"
  | "channels"
  | "files"
  | "tasks"
  | "meetings"
  | "calendar"
  | "teams"
  | "activity"
  | "admin";
// Reached without a dock item: the help button, the settings button and the notification centre.
export type SectionId = PersonalSection | WorkspaceSection | "help" | "notifications";

export interface DockSection {
  id: SectionId;
  label: [german: string, english: string, spanish: string];
}

const PERSONAL: DockSection[] = [
  { id: "chats", label: ["Chats", "Chats", "Chats"] },
  { id: "account", label: ["Konto", "Account", "Cuenta"] },
  { id: "channels", label: ["Channels", "Channels", "Canales"] },
  { id: "library", label: ["Bibliothek", "Library", "Biblioteca"] },
  { id: "workspaces", label: ["Workspace", "Workspace", "Workspace"] },
];

const WORKSPACE: DockSection[] = [
  { id: "chats", label: ["Chats", "Chats", "Chats"] },
  { id: "channels", label: ["Channels", "Channels", "Canales"] },
  { id: "files", label: ["Dateien", "Files", "Archivos"] },
  { id: "tasks", label: ["Aufgaben", "Tasks", "Tareas"] },
  { id: "meetings", label: ["Meetings", "Meetings", "Reuniones"] },
  { id: "calendar", label: ["Kalender", "Calendar", "Calendario"] },
  { id: "teams", label: ["Teams", "Teams", "Equipos"] },
  { id: "activity", label: ["Aktivität", "Activity", "Actividad"] },
  { id: "admin", label: ["Verwalten", "Manage", "Administrar"] },
];

// The dock of the current context. The personal dock offers workspaces only to a user who has
// one or may create one.
export function dockSections(workspaceActive: boolean, workspacesOffered: boolean): DockSection[] {
  if (workspaceActive) return WORKSPACE;
  return workspacesOffered ? PERSONAL : PERSONAL.filter((entry) => entry.id !== "workspaces");
}

const AREA_SECTIONS: Partial<Record<WorkspaceArea, SectionId>> = {
  channel: "channels",
  file: "files",
  task: "tasks",
  meeting: "meetings",
  notifications: "notifications",
  admin: "admin",
};

export function sectionForArea(area: WorkspaceArea | undefined): SectionId {
  return (area && AREA_SECTIONS[area]) ?? "chats";
}

// The area the workspace root shows for a section: the personal library and workspace list map
// onto the workspace's files and activity.
export function workspaceAreaFor(section: SectionId): SectionId {
  if (section === "library") return "files";
  if (section === "workspaces") return "activity";
  return section;
}
