// Records of the meetings screen as the Workspace API sends them, and their labels.
import type { Text } from "../localeText";

export type MeetingStatus = "scheduled" | "live" | "ended" | "cancelled";

export interface Meeting {
  meetingId: string;
  title: string;
  description: string;
  startsAtUtc: string;
  endsAtUtc: string;
  status: MeetingStatus | string;
  organizerMembershipId: string;
  channelId: string | null;
  channelScoped: boolean;
  lobbyEnabled: boolean;
}

export type MeetingResponse = "pending" | "accepted" | "tentative" | "declined";
export type AdmissionStatus = "notRequired" | "waiting" | "admitted" | "rejected";

export interface MeetingParticipant {
  membershipId: string;
  role: "organizer" | "presenter" | "attendee" | string;
  response: MeetingResponse | string;
  admissionStatus: AdmissionStatus | string;
  handRaisedAtUtc: string | null;
}

export interface MeetingRecording {
  recordingId: string;
  status: "starting" | "recording" | "processing" | "available" | "failed" | "deleted" | string;
}

export interface BreakoutRoom {
  breakoutRoomId: string;
  name: string;
  status: "draft" | "open" | "closed" | string;
  version: number;
}

export interface BreakoutAssignment {
  membershipId: string;
  breakoutRoomId: string;
}

export interface MeetingBreakouts {
  rooms: BreakoutRoom[];
  assignments: BreakoutAssignment[];
}

// What the join-authority calls answer; the live room connects with it.
export interface MeetingJoinAuthority {
  meetingId: string;
  breakoutRoomId?: string | null;
  roomId: string;
  token: string;
  expiresAtUtc: string;
  roomSessionEndpoint: string;
  role: string;
  mediaPermissions: string[];
}

export interface MeetingRecurrence {
  frequency: "daily" | "weekly" | "monthly";
  interval: number;
  count: number;
  timeZone: string;
}

export interface CreateMeetingCommand {
  title: string;
  description: string;
  startsAtUtc: string;
  endsAtUtc: string;
  visibility: "workspace" | "invited";
  channelId: string | null;
  channelScoped: boolean;
  startImmediately: boolean;
  recurrence: MeetingRecurrence | null;
  participantMembershipIds: string[];
  lobbyEnabled: boolean;
  clientRequestId: string;
}

export interface RecordingDownloadPlan {
  recordingId: string;
  downloadUrl: string;
  expiresAtUtc: string;
}

export const isRecordingActive = (recording: MeetingRecording) => recording.status === "starting" || recording.status === "recording";

const label = (table: Record<string, Text>) => (value: string): Text => table[value] ?? [value, value, value];

export const statusLabel = label({
  scheduled: ["Geplant", "Scheduled", "Programada"],
  live: ["Live", "Live", "En directo"],
  ended: ["Beendet", "Ended", "Finalizada"],
  cancelled: ["Storniert", "Cancelled", "Cancelada"],
});

export const roleLabel = label({
  organizer: ["Organisator", "Organizer", "Organizador"],
  presenter: ["Präsentator", "Presenter", "Presentador"],
  attendee: ["Teilnehmer", "Attendee", "Asistente"],
});

export const responseLabel = label({
  pending: ["Offen", "Pending", "Pendiente"],
  accepted: ["Zugesagt", "Accepted", "Aceptada"],
  declined: ["Abgesagt", "Declined", "Rechazada"],
  tentative: ["Vielleicht", "Tentative", "Provisional"],
});

export const admissionLabel = label({
  notRequired: ["Kein Warteraum", "No lobby", "Sin sala de espera"],
  waiting: ["Wartet", "Waiting", "Esperando"],
  admitted: ["Zugelassen", "Admitted", "Admitido"],
  rejected: ["Abgelehnt", "Rejected", "Rechazado"],
});

export const breakoutStatusLabel = label({
  draft: ["Entwurf", "Draft", "Borrador"],
  open: ["Offen", "Open", "Abierta"],
  closed: ["Geschlossen", "Closed", "Cerrada"],
});

export const recordingStatusLabel = label({
  starting: ["Aufzeichnung startet", "Recording is starting", "La grabación se está iniciando"],
  recording: ["Aufzeichnung läuft", "Recording in progress", "Grabación en curso"],
  processing: ["Aufzeichnung wird verarbeitet", "Recording is processing", "La grabación se está procesando"],
  available: ["Aufzeichnung verfügbar", "Recording available", "Grabación disponible"],
  failed: ["Aufzeichnung fehlgeschlagen", "Recording failed", "La grabación ha fallado"],
  deleted: ["Aufzeichnung gelöscht", "Recording deleted", "Grabación eliminada"],
});
