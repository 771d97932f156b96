// Weeks of the calendar in local time: Monday 00:00 to the next Monday 00:00, counted in
// calendar days so that a daylight-saving change keeps seven local days.

export function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days, date.getHours(), date.getMinutes());
}

export function weekStartOf(date: Date): Date {
  // Sunday (0) belongs to the week that began six days earlier.
  const sinceMonday = (date.getDay() + 6) % 7;
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() - sinceMonday);
}

export const weekEndOf = (weekStart: Date) => addDays(weekStart, 7);

// The end of the exported range: the same local date one calendar year later.
export const oneYearAfter = (date: Date) => new Date(date.getFullYear() + 1, date.getMonth(), date.getDate(), date.getHours(), date.getMinutes());
