// The native side says in German why the keychain does not take the sign-in: a full disk in
// fixed words, any other refusal as a fixed beginning and the keychain's own words. The window
// says it in the user's language, with what it means for the session.
import type { LocaleContextValue } from "../locale";

// Sent whenever the keychain starts or stops refusing the session; null once it is stored.
export const KEYCHAIN_NOTICE_EVENT = "tavelo-session-keychain";
export interface KeychainNotice {
  keychainFailure: string | null;
}

const DISK_FULL = "Der Schlüsselbund kann die Anmeldung nicht speichern, weil sein Datenträger voll ist.";
const REFUSED = "Der Schlüsselbund kann die Anmeldung nicht speichern: ";

// `kept`: the session lasts for this run meanwhile; otherwise the sign-in did not happen.
export function keychainFailureSentence(text: string, kept: boolean, t: LocaleContextValue["t"]): string | null {
  if (text === DISK_FULL) {
    return kept
      ? t(
          "Der Schlüsselbund kann deine Anmeldung nicht speichern, weil sein Datenträger voll ist. Du bleibst angemeldet, bis Tavelo beendet wird; sobald wieder Platz frei ist, wird die Anmeldung gespeichert.",
          "The keychain cannot store your sign-in because its disk is full. You stay signed in until Tavelo quits; as soon as there is space again, the sign-in is stored.",
          "El llavero no puede guardar tu inicio de sesión porque su disco está lleno. Sigues con la sesión iniciada hasta que cierres Tavelo; en cuanto vuelva a haber espacio, se guardará.",
        )
      : t(
          "Der Schlüsselbund kann deine Anmeldung nicht speichern, weil sein Datenträger voll ist. Bitte schaffe Platz und melde dich dann an.",
          "The keychain cannot store your sign-in because its disk is full. Please free up some space, then sign in.",
          "El llavero no puede guardar tu inicio de sesión porque su disco está lleno. Libera espacio y luego inicia sesión.",
        );
  }
  if (!text.startsWith(REFUSED)) return null;
  const cause = text.slice(REFUSED.length);
  return kept
    ? t(
        `Der Schlüsselbund kann deine Anmeldung nicht speichern (${cause}). Du bleibst angemeldet, bis Tavelo beendet wird; sobald der Schlüsselbund sie annimmt, wird sie gespeichert.`,
        `The keychain cannot store your sign-in (${cause}). You stay signed in until Tavelo quits; as soon as the keychain accepts it, the sign-in is stored.`,
        `El llavero no puede guardar tu inicio de sesión (${cause}). Sigues con la sesión iniciada hasta que cierres Tavelo; en cuanto el llavero la acepte, se guardará.`,
      )
    : t(
        `Der Schlüsselbund kann deine Anmeldung nicht speichern (${cause}).`,
        `The keychain cannot store your sign-in (${cause}).`,
        `El llavero no puede guardar tu inicio de sesión (${cause}).`,
      );
}
