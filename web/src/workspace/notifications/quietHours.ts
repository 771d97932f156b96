// The member's weekly quiet hours: whether a moment lies inside them. An unreadable record
// fails closed (counts as inside), so a broken setting never lets notifications through.

export const WEEKDAYS = ["sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"] as const;
export type Weekday = (typeof WEEKDAYS)[number];

export interface QuietHours {
  timeZoneId: string;
  startMinute: number;
  endMinute: number;
  daysOfWeek: string[];
}

const isMinute = (value: unknown): value is number => Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 1439;

// Whether the record breaks none of its rules (the time zone is checked when it is read).
export function isValidQuietHours(q: unknown): q is QuietHours {
  if (!q || typeof q !== "object") return false;
  const r = q as Record<string, unknown>;
  return (
    typeof r.timeZoneId === "string" &&
    r.timeZoneId.trim() !== "" &&
    isMinute(r.startMinute) &&
    isMinute(r.endMinute) &&
    r.startMinute !== r.endMinute &&
    Array.isArray(r.daysOfWeek) &&
    r.daysOfWeek.length > 0 &&
    r.daysOfWeek.every((day) => (WEEKDAYS as readonly unknown[]).includes(day))
  );
}

// Whether the runtime can read times in the zone.
export function isKnownTimeZone(zone: string): boolean {
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

// A stored record that would hold every notification back: invalid, or in an unknown zone.
export function quietHoursBlockAll(q: QuietHours | null | undefined): boolean {
  if (q == null) return false;
  return !isValidQuietHours(q) || !isKnownTimeZone(q.timeZoneId);
}

export function isInQuietHours(q: QuietHours | null | undefined, moment: Date = new Date()): boolean {
  if (q == null) return false;
  if (!isValidQuietHours(q)) return true;
  try {
    const parts = new Intl.DateTimeFormat("en-US", {
      timeZone: q.timeZoneId,
      weekday: "long",
      hour: "2-digit",
      minute: "2-digit",
      hourCycle: "h23",
    }).formatToParts(moment);
    const part = (type: string) => parts.find((p) => p.type === type)?.value ?? "";
    const weekday = part("weekday").toLowerCase();
    const minute = Number(part("hour")) * 60 + Number(part("minute"));
    const index = (WEEKDAYS as readonly string[]).indexOf(weekday);
    if (index < 0 || !Number.isFinite(minute) || part("hour") === "") return true;
    if (q.startMinute < q.endMinute) {
      return q.daysOfWeek.includes(weekday) && minute >= q.startMinute && minute < q.endMinute;
    }
    const day = minute < q.endMinute ? WEEKDAYS[(index + 6) % 7] : weekday;
    return (minute >= q.startMinute || minute < q.endMinute) && q.daysOfWeek.includes(day);
  } catch {
    return true;
  }
}
