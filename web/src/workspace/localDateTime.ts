// The value of a local date-time input ("2024-05-01T10:30") and ISO times in UTC.

const pad = (value: number) => String(value).padStart(2, "0");

export function localDateTimeValue(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

// An ISO time as the local date-time value; "" for none or an unreadable time.
export function isoToLocalDateTimeValue(iso: string | null | undefined): string {
  if (!iso) return "";
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? "" : localDateTimeValue(date);
}

// A local date-time value as ISO UTC; null for an empty or unreadable value. A value without an
// offset is read in the local time zone.
export function localDateTimeValueToIso(value: string): string | null {
  if (value.trim() === "") return null;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? null : date.toISOString();
}
