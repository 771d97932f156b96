// The ten areas of a workspace, in dock order, with their titles and icons.
import type { SectionId } from "../../shared/navigation/sections";

export type WorkspaceAreaId =
  | "activity"
  | "notifications"
  | "chats"
  | "channels"
  | "teams"
  | "tasks"
  | "meetings"
  | "calendar"
  | "files"
  | "admin";

export interface WorkspaceAreaInfo {
  id: WorkspaceAreaId;
  title: [german: string, english: string, spanish: string];
  icon: string;
}

export const WORKSPACE_AREAS: Record<WorkspaceAreaId, WorkspaceAreaInfo> = {
  activity: { id: "activity", title: ["Aktivität", "Activity", "Actividad"], icon: "activity" },
  notifications: {
    id: "notifications",
    title: ["Benachrichtigungen", "Notifications", "Notificaciones"],
    icon: "notifications",
  },
  chats: { id: "chats", title: ["Chats", "Chats", "Chats"], icon: "chats" },
  channels: { id: "channels", title: ["Channels", "Channels", "Canales"], icon: "channels" },
  teams: { id: "teams", title: ["Teams", "Teams", "Equipos"], icon: "teams" },
  tasks: { id: "tasks", title: ["Aufgaben", "Tasks", "Tareas"], icon: "tasks" },
  meetings: { id: "meetings", title: ["Meetings", "Meetings", "Reuniones"], icon: "meetings" },
  calendar: { id: "calendar", title: ["Kalender", "Calendar", "Calendario"], icon: "calendar" },
  files: { id: "files", title: ["Dateien", "Files", "Archivos"], icon: "files" },
  admin: { id: "admin", title: ["Verwalten", "Administration", "Administración"], icon: "admin" },
};

// The area a section shows inside the shell; sections without an area of their own show chats.
export function areaOfSection(section: SectionId): WorkspaceAreaId {
  if (section === "library") return "files";
  if (section === "workspaces") return "activity";
  return section in WORKSPACE_AREAS ? (section as WorkspaceAreaId) : "chats";
}

const ROLE_TEXTS: Record<string, [string, string, string]> = {
  owner: ["Eigentümer", "Owner", "Propietario"],
  admin: ["Administrator", "Administrator", "Administrador"],
  member: ["Mitglied", "Member", "Miembro"],
  guest: ["Gast", "Guest", "Invitado"],
};

export function roleText(role: string | undefined): [string, string, string] {
  return ROLE_TEXTS[role ?? ""] ?? ROLE_TEXTS.member;
}
