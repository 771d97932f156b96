// The local-tools grant as the native side reports it, and the choices the panel offers.

export interface GrantStatus {
  enabled: boolean;
  workspaceId: string | null;
  capabilities: string[];
  expiresAtUnix: number | null;
}

export interface GrantConfig {
  workspaceId: string;
  capabilities: string[];
  durationMinutes: number;
}

export const DISABLED_GRANT: GrantStatus = {
  enabled: false,
  workspaceId: null,
  capabilities: [],
  expiresAtUnix: null,
};

type Label = readonly [de: string, en: string, es: string];

export const AUTOMATION_CAPABILITIES: readonly { capability: string; label: Label }[] = [
  { capability: "workspaceRead", label: ["Workspace und Kanäle lesen", "Read workspace and channels", "Leer el workspace y los canales"] },
  { capability: "messagesRead", label: ["Nachrichten lesen und suchen", "Read and search messages", "Leer y buscar mensajes"] },
  { capability: "filesRead", label: ["Dateien lesen und herunterladen", "Read and download files", "Leer y descargar archivos"] },
  {
    capability: "filePermissionsWrite",
    label: ["Dateifreigaben erteilen und entziehen", "Grant and revoke file permissions", "Conceder y retirar permisos de archivos"],
  },
  { capability: "meetingsRead", label: ["Meetinginformationen lesen", "Read meeting information", "Leer la información de reuniones"] },
  { capability: "navigation", label: ["Inhalte in der App öffnen", "Open content in the app", "Abrir contenido en la app"] },
  {
    capability: "messagesWrite",
    label: ["Nachrichten in meinem Namen senden", "Send messages on my behalf", "Enviar mensajes en mi nombre"],
  },
  { capability: "meetingsWrite", label: ["Meetings planen und steuern", "Schedule and control meetings", "Programar y controlar reuniones"] },
  { capability: "invitationsRead", label: ["Einladungen lesen", "Read invitations", "Leer invitaciones"] },
  {
    capability: "invitationsWrite",
    label: [
      "Personen einladen, erneut einladen und Einladungen widerrufen",
      "Invite people, resend and revoke invitations",
      "Invitar personas, reenviar y revocar invitaciones",
    ],
  },
];

export const DEFAULT_CAPABILITIES: readonly string[] = ["workspaceRead", "messagesRead", "filesRead", "meetingsRead"];

export const GRANT_DURATIONS: readonly { minutes: number; label: string }[] = [
  { minutes: 30, label: "30 min" },
  { minutes: 60, label: "1 h" },
  { minutes: 240, label: "4 h" },
  { minutes: 480, label: "8 h" },
];

export const DEFAULT_DURATION_MINUTES = 60;

export function capabilityLabel(capability: string): Label | null {
  return AUTOMATION_CAPABILITIES.find((entry) => entry.capability === capability)?.label ?? null;
}

// The chosen list keeps the order of ticking, so the grant lists them as the member chose them.
export function toggleCapability(chosen: readonly string[], capability: string, ticked: boolean): string[] {
  const without = chosen.filter((name) => name !== capability);
  return ticked ? [...without, capability] : without;
}

// A reply missing fields reads as the disabled parts rather than breaking the display.
export function normaliseGrantStatus(value: unknown): GrantStatus {
  if (!value || typeof value !== "object") return DISABLED_GRANT;
  const record = value as Record<string, unknown>;
  return {
    enabled: record.enabled === true,
    workspaceId: typeof record.workspaceId === "string" ? record.workspaceId : null,
    capabilities: Array.isArray(record.capabilities)
      ? record.capabilities.filter((name): name is string => typeof name === "string")
      : [],
    expiresAtUnix: typeof record.expiresAtUnix === "number" ? record.expiresAtUnix : null,
  };
}
