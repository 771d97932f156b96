import type { Locale } from "../shared/locale";

// A text in German, English and Spanish, in that order.
export type Text = readonly [german: string, english: string, spanish: string];

export function pick(locale: Locale, text: Text): string {
  return text[locale === "en" ? 1 : locale === "es" ? 2 : 0];
}
