import type { ProfileRecord } from "../../shared/personalApi/records";
import type { DesktopSession } from "../../shared/session/desktopAuth";

// Page keys are the German labels; they are shown translated.
export type AccountPageKey = "Profil" | "Nachrichtenprofil" | "Sicherheit" | "Benachrichtigungen" | "Konto löschen";

export function accountPages(hasDelegation: boolean): AccountPageKey[] {
  return hasDelegation
    ? ["Profil", "Nachrichtenprofil", "Sicherheit", "Benachrichtigungen", "Konto löschen"]
    : ["Profil", "Sicherheit", "Benachrichtigungen", "Konto löschen"];
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// What the page shows before the service answers.
export function profileFromSession(session?: DesktopSession): ProfileRecord {
  const pseudo = text(session?.pseudo);
  const bare = pseudo.replace(/^@/, "");
  return {
    displayName: pseudo || text(session?.email) || "Tavelo",
    pseudo: bare ? `@${bare}` : "",
    avatarUrl: "",
    email: text(session?.email),
    primaryPhoneNumber: "",
    requiresProfileCompletion: !pseudo,
  };
}

export function isProfileDirty(edited: ProfileRecord, saved: ProfileRecord): boolean {
  return JSON.stringify(edited) !== JSON.stringify(saved);
}

// The display name follows the pseudo typed by the user.
export function withPseudo(profile: ProfileRecord, pseudo: string): ProfileRecord {
  return { ...profile, pseudo, displayName: pseudo.replace(/^@/, "") };
}

// Why the edited profile cannot be saved, or null. The service would skip an emptied name or
// e-mail without a word, so a changed one is refused here, as is an e-mail without one "@"
// between a local part and a domain. Fields left as saved are not judged.
export type ProfileProblem = "emptyName" | "invalidEmail";
export function profileProblem(edited: ProfileRecord, saved: ProfileRecord): ProfileProblem | null {
  const name = (profile: ProfileRecord) => profile.pseudo.replace(/^@/, "").trim();
  if (name(edited) !== name(saved) && name(edited) === "") return "emptyName";
  const email = edited.email.trim();
  if (email !== saved.email.trim() && !/^[^\s@]+@[^\s@]+$/.test(email)) return "invalidEmail";
  return null;
}

export function challengeMinutes(expiresInSeconds: unknown): number {
  const seconds = typeof expiresInSeconds === "number" && Number.isFinite(expiresInSeconds) ? expiresInSeconds : 0;
  return Math.max(1, Math.round(seconds / 60));
}

export const MIN_PASSWORD_LENGTH = 8;

export function passwordAcceptable(password: string, repeat: string): boolean {
  return Array.from(password).length >= MIN_PASSWORD_LENGTH && password === repeat;
}

// Exactly this word, same case, nothing trimmed.
export const DELETION_CONFIRMATION = "LÖSCHEN";
