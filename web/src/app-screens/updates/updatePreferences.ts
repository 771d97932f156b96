import { readStored, writeStored } from "../../shared/storage";

export const UPDATE_PREFERENCES_KEY = "tavelo.desktop.update-preferences.v1";

export type UpdateChannel = "stable" | "rollback";
export type UpdateMode = "automatic" | "notify";

export interface UpdatePreferences {
  channel: UpdateChannel;
  mode: UpdateMode;
}

export const DEFAULT_UPDATE_PREFERENCES: UpdatePreferences = { channel: "stable", mode: "automatic" };

// A rollback replaces the installed version with an older one: never without the user's go-ahead.
export function withForcedMode(preferences: UpdatePreferences): UpdatePreferences {
  return preferences.channel === "rollback"
    ? { channel: "rollback", mode: "notify" }
    : { channel: "stable", mode: preferences.mode };
}

// Anything unreadable falls back to the defaults rather than to a half-read preference.
export function parseUpdatePreferences(text: string | null): UpdatePreferences {
  if (text === null) return DEFAULT_UPDATE_PREFERENCES;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return DEFAULT_UPDATE_PREFERENCES;
  }
  if (typeof value !== "object" || value === null || Array.isArray(value)) return DEFAULT_UPDATE_PREFERENCES;
  const { channel, mode } = value as Record<string, unknown>;
  if (channel === "rollback") return { channel: "rollback", mode: "notify" };
  if (mode === "automatic" || mode === "notify") return { channel: "stable", mode };
  return DEFAULT_UPDATE_PREFERENCES;
}

export function loadUpdatePreferences(): UpdatePreferences {
  return parseUpdatePreferences(readStored(UPDATE_PREFERENCES_KEY));
}

export function saveUpdatePreferences(preferences: UpdatePreferences): UpdatePreferences {
  const forced = withForcedMode(preferences);
  writeStored(UPDATE_PREFERENCES_KEY, JSON.stringify({ channel: forced.channel, mode: forced.mode }));
  return forced;
}
