import { describe, expect, it } from "vitest";

import { isInQuietHours, quietHoursBlockAll } from "./quietHours";
import type { QuietHours } from "./quietHours";
import { localiseNotificationTitle } from "./notificationTitles";

// CI runs this file once more under a far system zone (TZ); the record's own zone decides.
const overnight: QuietHours = { timeZoneId: "Europe/Berlin", startMinute: 1320, endMinute: 420, daysOfWeek: ["friday"] };
// 2025-01-10 is a Friday; Berlin is UTC+1 in January.
const berlin = (day: number, time: string) => new Date(`2025-01-${String(day).padStart(2, "0")}T${time}:00+01:00`);

describe("quiet hours", () => {
  it.each([
    ["Friday 23:30", berlin(10, "23:30"), true],
    ["Saturday 06:59", berlin(11, "06:59"), true],
    ["Saturday 07:00", berlin(11, "07:00"), false],
    ["Saturday 23:30", berlin(11, "23:30"), false],
    ["Friday 06:30", berlin(10, "06:30"), false],
    ["Friday 22:00", berlin(10, "22:00"), true],
  ])("22:00-07:00 from Friday: %s inside = %s", (_label, moment, inside) => {
    expect(isInQuietHours(overnight, moment)).toBe(inside);
  });

  it("reads a daytime period in the record's zone, not the system's", () => {
    const tokyo: QuietHours = { timeZoneId: "Asia/Tokyo", startMinute: 540, endMinute: 1020, daysOfWeek: ["monday"] };
    // Monday 10:00 in Tokyo is Monday 01:00 UTC and Sunday evening in New York.
    expect(isInQuietHours(tokyo, new Date("2025-01-13T01:00:00Z"))).toBe(true);
    expect(isInQuietHours(tokyo, new Date("2025-01-13T08:00:00Z"))).toBe(false);
  });

  it.each<[string, unknown]>([
    ["start equal to end", { ...overnight, endMinute: 1320 }],
    ["no start day", { ...overnight, daysOfWeek: [] }],
    ["a capitalised day", { ...overnight, daysOfWeek: ["Friday"] }],
    ["minute 1440", { ...overnight, startMinute: 1440 }],
    ["a fractional minute", { ...overnight, endMinute: 7.5 }],
    ["a blank zone", { ...overnight, timeZoneId: " " }],
    ["an unknown zone", { ...overnight, timeZoneId: "Mars/Olympus" }],
  ])("%s counts as inside all the time and blocks every notification", (_label, record) => {
    expect(isInQuietHours(record as QuietHours, berlin(14, "12:00"))).toBe(true);
    expect(quietHoursBlockAll(record as QuietHours)).toBe(true);
  });

  it("counts no record as outside", () => {
    expect(isInQuietHours(null)).toBe(false);
    expect(quietHoursBlockAll(null)).toBe(false);
    expect(quietHoursBlockAll(overnight)).toBe(false);
  });

  it("counts an invalid moment as inside", () => {
    expect(isInQuietHours(overnight, new Date(NaN))).toBe(true);
  });
});

describe("notification titles", () => {
  it.each([
    [{ kind: "meetingChanged", title: "Meeting cancelled: Weekly" }, "de-DE", "Meeting abgesagt: Weekly"],
    [{ kind: "meetingChanged", title: "Meeting updated: Weekly" }, "es_ES", "Reunión actualizada: Weekly"],
    [{ kind: "message", title: "Hello from #general" }, "de-DE", "Hello from #general"],
    [{ kind: "mention", title: "New message in #x" }, "de", "New message in #x"],
    [{ kind: "message", title: "New message in #general" }, "en-US", "New message in #general"],
    [{ kind: "taskAssigned", title: "Task assigned: Draft" }, "DE-AT", "Aufgabe zugewiesen: Draft"],
  ])("%j in %s → %s", (notification, tag, title) => {
    expect(localiseNotificationTitle(notification, tag)).toBe(title);
  });
});
