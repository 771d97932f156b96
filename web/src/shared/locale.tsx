import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { readStored, writeStored } from "./storage";

export type Locale = "de" | "en" | "es";
export type LanguageTag = "de-DE" | "en-US" | "es-ES";

export interface LocaleContextValue {
  locale: Locale;
  languageTag: LanguageTag;
  setLocale: (locale: Locale) => void;
  // Picks the text of the current language.
  t: (german: string, english: string, spanish: string) => string;
}

export const LOCALE_KEY = "tavelo.desktop.locale";

const TAGS: Record<Locale, LanguageTag> = { de: "de-DE", en: "en-US", es: "es-ES" };

// German is the default and the fallback; "EN-GB" reads as English.
export function normaliseLocale(stored: string | null | undefined): Locale {
  const text = (stored ?? "").trim().toLowerCase();
  if (text.startsWith("en")) return "en";
  if (text.startsWith("es")) return "es";
  return "de";
}

function contextFor(locale: Locale, setLocale: (locale: Locale) => void): LocaleContextValue {
  return {
    locale,
    languageTag: TAGS[locale],
    setLocale,
    t: (german, english, spanish) => (locale === "en" ? english : locale === "es" ? spanish : german),
  };
}

const LocaleContext = createContext<LocaleContextValue>(contextFor("de", () => {}));

export function LocaleProvider({ children }: { children: ReactNode }) {
  const [locale, setLocaleState] = useState<Locale>(() => normaliseLocale(readStored(LOCALE_KEY)));
  const setLocale = useCallback((next: Locale) => setLocaleState(next), []);

  // The key is written only when the user changes the language, not for the default.
  const first = useRef(true);
  useEffect(() => {
    document.documentElement.lang = locale;
    if (first.current) first.current = false;
    else writeStored(LOCALE_KEY, locale);
  }, [locale]);

  const value = useMemo(() => contextFor(locale, setLocale), [locale, setLocale]);
  return <LocaleContext.Provider value={value}>{children}</LocaleContext.Provider>;
}

export function useLocale(): LocaleContextValue {
  return useContext(LocaleContext);
}
