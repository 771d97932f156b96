// German and Spanish forms of the English titles the service composes.

const ROWS: readonly [kind: string, english: string, german: string, spanish: string][] = [
  ["message", "New message in ", "Neue Nachricht in ", "Nuevo mensaje en "],
  ["mention", "Mention in ", "Erwähnung in ", "Mención en "],
  ["meetingInvitation", "Meeting invitation: ", "Meeting-Einladung: ", "Invitación a reunión: "],
  ["meetingChanged", "Meeting updated: ", "Meeting aktualisiert: ", "Reunión actualizada: "],
  ["meetingChanged", "Meeting cancelled: ", "Meeting abgesagt: ", "Reunión cancelada: "],
  ["meetingReminder", "Meeting starts soon: ", "Meeting beginnt bald: ", "La reunión comienza pronto: "],
  ["recordingReady", "Recording ready: ", "Aufzeichnung verfügbar: ", "Grabación disponible: "],
  ["fileComment", "Comment on ", "Kommentar zu ", "Comentario en "],
  ["taskAssigned", "Task assigned: ", "Aufgabe zugewiesen: ", "Tarea asignada: "],
  ["taskChanged", "Task updated: ", "Aufgabe aktualisiert: ", "Tarea actualizada: "],
];

export function localiseNotificationTitle(notification: { kind: string; title: string }, languageTag: string): string {
  const language = languageTag.toLowerCase().split(/[-_]/)[0];
  if (language !== "de" && language !== "es") return notification.title;
  const row = ROWS.find(([kind, english]) => kind === notification.kind && notification.title.startsWith(english));
  if (!row) return notification.title;
  return (language === "de" ? row[2] : row[3]) + notification.title.slice(row[1].length);
}
