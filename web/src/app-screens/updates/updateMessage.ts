// The store's failure messages keep the facility's own words; what the window shows of a
// transport failure among them is its cause in the interface's language.
import type { LocaleContextValue } from "../../shared/locale";
import { transportFailureSentence } from "../../shared/transportFailure";

export const CHECK_FAILED = "Updateprüfung fehlgeschlagen: ";
export const INSTALL_FAILED = "Update konnte nicht installiert werden: ";

export function shownUpdateMessage(message: string, t: LocaleContextValue["t"]): string {
  const prefix = [CHECK_FAILED, INSTALL_FAILED].find((known) => message.startsWith(known));
  const sentence = prefix === undefined ? null : transportFailureSentence(message.slice(prefix.length), t);
  return sentence === null ? message : `${prefix}${sentence}`;
}
