// Texts of the meetings screen that its logic shows (German, English, Spanish).
import type { Text } from "../localeText";

export const DECLINED_FIRST: Text = ["Bitte sage dem Termin zuerst zu.", "Please accept the meeting first.", "Acepta primero la reunión."];
export const WAITING_IN_LOBBY: Text = [
  "Du wartest im Warteraum auf die Freigabe.",
  "You are waiting in the lobby for admission.",
  "Estás esperando en la sala de espera a ser admitido.",
];
export const END_BEFORE_START: Text = [
  "Die Endzeit muss nach der Startzeit liegen.",
  "The end time must be after the start time.",
  "La hora de finalización debe ser posterior a la de inicio.",
];
export const RECURRENCE_OUT_OF_RANGE: Text = [
  "Intervall (1–12) und Anzahl Termine (2–24) müssen ganze Zahlen in diesen Bereichen sein.",
  "Interval (1–12) and occurrences (2–24) must be whole numbers within these ranges.",
  "El intervalo (1–12) y el número de citas (2–24) deben ser números enteros dentro de esos rangos.",
];
export const DELETE_QUESTION: Text = [
  "Meeting löschen und für alle beenden?",
  "Delete this meeting and end it for everyone?",
  "¿Eliminar esta reunión y finalizarla para todos?",
];
export const INSTANT_TITLE: Text = ["Besprechung", "Meeting", "Reunión"];

// The consent question names how long recordings are kept: the governance policy's value when
// it is known, else the service's default of 90 days.
export function recordingConsent(days: number | null): Text {
  const n = days ?? 90;
  const de = n === 1 ? "1 Tag" : `${n} Tage`;
  const en = n === 1 ? "1 day" : `${n} days`;
  const es = n === 1 ? "1 día" : `${n} días`;
  return [
    `Aufzeichnung starten? Bestätige nur, wenn alle Teilnehmer informiert wurden und eingewilligt haben. Tavelo speichert die Aufzeichnung ${de}.`,
    `Start recording? Confirm only if all participants have been informed and consented. Tavelo stores the recording for ${en}.`,
    `¿Iniciar la grabación? Confirma solo si todos los participantes han sido informados y han dado su consentimiento. Tavelo guarda la grabación durante ${es}.`,
  ];
}
