// Voice memo helpers: the recording type, the rounded duration and the file name.

const MEMO_TYPES = ["audio/webm;codecs=opus", "audio/mp4", "audio/webm"] as const;

// The first supported type, or "" for the recorder's own default.
export function memoRecordingType(isSupported: (type: string) => boolean): string {
  return MEMO_TYPES.find((type) => isSupported(type)) ?? "";
}

// Whole seconds, rounded, at least 1: a memo under half a second counts one second.
export const memoDurationSeconds = (startedAt: number, stoppedAt: number) =>
  Math.max(1, Math.round((stoppedAt - startedAt) / 1000));

export const memoContentType = (audioType: string) => audioType.split(";")[0].trim() || "audio/webm";

export const memoFileName = (audioType: string, now: number) =>
  `tavelo-memo-${now}${audioType.includes("mp4") ? ".m4a" : ".webm"}`;

type Translate = (german: string, english: string, spanish: string) => string;

// The microphone's refusal in the interface's language: the engine's own words ("Requested
// device not found") are in the engine's.
export function microphoneFailure(failure: unknown, t: Translate): string {
  const name = failure instanceof DOMException || failure instanceof Error ? failure.name : "";
  if (name === "NotFoundError" || name === "OverconstrainedError") {
    return t("Kein Mikrofon gefunden. Schließe ein Mikrofon an und versuche es erneut.", "No microphone found. Connect a microphone and try again.", "No se encontró ningún micrófono. Conecta un micrófono e inténtalo de nuevo.");
  }
  if (name === "NotAllowedError" || name === "SecurityError") {
    return t("Der Zugriff auf das Mikrofon wurde verweigert.", "Access to the microphone was denied.", "Se denegó el acceso al micrófono.");
  }
  if (name === "NotReadableError" || name === "AbortError") {
    return t("Das Mikrofon wird gerade anderweitig verwendet.", "The microphone is in use elsewhere.", "El micrófono se está usando en otro lugar.");
  }
  return t("Das Mikrofon konnte nicht verwendet werden.", "The microphone could not be used.", "No se pudo usar el micrófono.");
}
