const nameOf = (error: unknown) => (error instanceof Error || error instanceof DOMException ? error.name : "");
const messageOf = (error: unknown) => (error instanceof Error || error instanceof DOMException ? error.message : "");

// What the user reads when the microphone or camera cannot be captured.
export function captureErrorText(error: unknown): string {
  switch (nameOf(error)) {
    case "NotAllowedError":
    case "SecurityError":
      return "Kamera oder Mikrofon wurden nicht freigegeben. Erlaube den Zugriff in den Datenschutz- und Geräteeinstellungen deines Systems und versuche es erneut. Du kannst trotzdem ohne eigene Medien beitreten.";
    case "NotFoundError":
    case "DevicesNotFoundError":
      return "Es wurde keine verfügbare Kamera oder kein Mikrofon gefunden.";
    case "NotReadableError":
    case "TrackStartError":
      return "Kamera oder Mikrofon werden bereits von einer anderen Anwendung verwendet.";
    default:
      return messageOf(error) || "Kamera und Mikrofon konnten nicht vorbereitet werden.";
  }
}

// What the user reads when a screen share does not start; null when the user cancelled.
export function screenShareErrorText(error: unknown): string | null {
  switch (nameOf(error)) {
    case "AbortError":
      return null;
    case "NotAllowedError":
    case "SecurityError":
      return "Die Bildschirmfreigabe wurde nicht gestartet. Falls der Systemzugriff blockiert ist, erlaube Bildschirmaufnahme in den Datenschutz- und Sicherheitseinstellungen und versuche es erneut.";
    case "NotReadableError":
      return "Der ausgewählte Bildschirm kann gerade nicht freigegeben werden. Beende andere Bildschirmaufnahmen und versuche es erneut.";
    default:
      return "Die Bildschirmfreigabe konnte nicht gestartet werden.";
  }
}

export const NO_MEDIA_DEVICES = "Diese Desktop-Laufzeit stellt keine Mediengeräte bereit.";

export type MediaKind = "audio" | "video";

export const deviceWord = (kind: MediaKind) => (kind === "audio" ? "Mikrofon" : "Kamera");

export function unavailableDeviceText(failed: MediaKind): string {
  const other: MediaKind = failed === "audio" ? "video" : "audio";
  return `${deviceWord(failed)} ist nicht verfügbar. Du kannst mit ${deviceWord(other)} beitreten und das Gerät später erneut aktivieren.`;
}
