// The month the meetings screen shows ("2024-05") and the window of meetings it reads for it.

export const INVALID_MONTH = "Invalid meeting month.";
export const FIRST_MONTH = "1900-01";
export const LAST_MONTH = "9998-12";
// A meeting that began late on the last day of the month before still shows.
const LOOK_BACK_MS = 14_400_000;

const MONTH = /^(\d{4})-(\d{2})$/;

// Year and month (1..12) of a valid month text, else null.
export function parseMeetingMonth(month: string): { year: number; month: number } | null {
  const match = MONTH.exec(month);
  if (!match) return null;
  const year = Number(match[1]);
  const number = Number(match[2]);
  if (year < 1900 || year > 9998 || number < 1 || number > 12) return null;
  return { year, month: number };
}

export function isMeetingMonth(month: string): boolean {
  return parseMeetingMonth(month) !== null;
}

function parsed(month: string) {
  const value = parseMeetingMonth(month);
  if (!value) throw new Error(INVALID_MONTH);
  return value;
}

// Local midnight of a month's first day; `new Date(y, m)` would read years below 100 as 19xx.
function localMonthStart(year: number, monthIndex: number): Date {
  const date = new Date(2000, 0, 1, 0, 0, 0, 0);
  date.setFullYear(year, monthIndex, 1);
  return date;
}

export function meetingMonthWindow(month: string): { fromUtc: string; toUtc: string } {
  const { year, month: number } = parsed(month);
  const from = localMonthStart(year, number - 1).getTime() - LOOK_BACK_MS;
  const to = localMonthStart(year, number).getTime();
  return { fromUtc: new Date(from).toISOString(), toUtc: new Date(to).toISOString() };
}

const pad = (value: number) => String(value).padStart(2, "0");

export function monthOf(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad(date.getMonth() + 1)}`;
}

export const currentMeetingMonth = (now = new Date()) => monthOf(now);

// The month `offset` months from a valid one, or null beyond the range.
export function shiftMeetingMonth(month: string, offset: number): string | null {
  const { year, month: number } = parsed(month);
  const index = year * 12 + (number - 1) + offset;
  const next = `${String(Math.floor(index / 12)).padStart(4, "0")}-${pad((index % 12) + 1)}`;
  return isMeetingMonth(next) ? next : null;
}
