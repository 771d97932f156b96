// Dates and times of meetings in the interface language.
export function timeOf(iso: string, languageTag: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleTimeString(languageTag, { hour: "2-digit", minute: "2-digit" });
}

export function dateOf(iso: string, languageTag: string): string {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : date.toLocaleDateString(languageTag, { day: "2-digit", month: "2-digit", year: "numeric" });
}

export function dateBlockOf(iso: string, languageTag: string) {
  const date = new Date(iso);
  if (Number.isNaN(date.getTime())) return { month: "", day: "", weekday: "" };
  return {
    month: date.toLocaleDateString(languageTag, { month: "short" }),
    day: String(date.getDate()),
    weekday: date.toLocaleDateString(languageTag, { weekday: "short" }),
  };
}
