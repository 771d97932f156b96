// The schedule form's fields and the create command built from them.
import { localDateTimeValue, localDateTimeValueToIso } from "../../localDateTime";
import type { MeetingRecurrence } from "../meetingRecords";
import type { MeetingCommandContent } from "../pendingMeetingCommand";

export const INSTANT_LENGTH_MS = 3_600_000;
export const TITLE_MIN = 2;
export const TITLE_MAX = 160;
export const DESCRIPTION_MAX = 4_000;
// A series' interval and number of occurrences, as whole numbers.
export const INTERVAL_RANGE = { min: 1, max: 12 } as const;
export const COUNT_RANGE = { min: 2, max: 24 } as const;

export const withinRange = (value: number, range: { min: number; max: number }) =>
  Number.isInteger(value) && value >= range.min && value <= range.max;

export interface ScheduleForm {
  title: string;
  description: string;
  startsAt: string;
  endsAt: string;
  visibility: "workspace" | "invited";
  // The linked channel chosen in the form; a channel tab's own channel wins over it.
  channelId: string | null;
  lobbyEnabled: boolean;
  participantMembershipIds: string[];
  recurrence: MeetingRecurrence | null;
}

// Start and end default to one and two hours after the screen opened.
export function initialScheduleForm(opened = new Date()): ScheduleForm {
  return {
    title: "",
    description: "",
    startsAt: localDateTimeValue(new Date(opened.getTime() + 3_600_000)),
    endsAt: localDateTimeValue(new Date(opened.getTime() + 7_200_000)),
    visibility: "workspace",
    channelId: null,
    lobbyEnabled: false,
    participantMembershipIds: [],
    recurrence: null,
  };
}

export interface CommandContext {
  instant: boolean;
  // The channel of a channel tab.
  channel: { channelId: string; name: string } | null;
  // The name of the form's linked channel, for an instant meeting's title.
  linkedChannelName: string | null;
  instantTitle: string;
  now: number;
}

export type BuiltCommand = { ok: true; content: MeetingCommandContent } | { ok: false; reason: "ignored" | "endBeforeStart" | "recurrenceOutOfRange" };

export function buildMeetingCommand(form: ScheduleForm, context: CommandContext): BuiltCommand {
  const title = form.title.trim();
  if (!context.instant && title === "") return { ok: false, reason: "ignored" };
  const start = context.instant ? context.now : Date.parse(localDateTimeValueToIso(form.startsAt) ?? "");
  const end = context.instant ? context.now + INSTANT_LENGTH_MS : Date.parse(localDateTimeValueToIso(form.endsAt) ?? "");
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return { ok: false, reason: "endBeforeStart" };
  const series = form.recurrence;
  if (!context.instant && series && !(withinRange(series.interval, INTERVAL_RANGE) && withinRange(series.count, COUNT_RANGE))) {
    return { ok: false, reason: "recurrenceOutOfRange" };
  }
  const channelId = context.channel?.channelId ?? form.channelId;
  const channelName = context.channel?.name ?? context.linkedChannelName;
  const linked = channelId !== null && channelId !== "";
  return {
    ok: true,
    content: {
      title: context.instant ? `${context.instantTitle}${context.channel ? ` · ${channelName}` : ""}` : title,
      description: context.instant ? "" : form.description.trim(),
      startsAtUtc: new Date(start).toISOString(),
      endsAtUtc: new Date(end).toISOString(),
      visibility: linked ? "workspace" : form.visibility,
      channelId: linked ? channelId : null,
      channelScoped: linked,
      startImmediately: context.instant,
      recurrence: context.instant ? null : form.recurrence,
      participantMembershipIds: context.instant ? [] : form.participantMembershipIds,
      lobbyEnabled: context.instant ? false : form.lobbyEnabled,
    },
  };
}

// After a create: title, description and chosen participants go; the rest stays.
export function afterCreate(form: ScheduleForm): ScheduleForm {
  return { ...form, title: "", description: "", participantMembershipIds: [] };
}

// Choosing a frequency keeps an existing series' numbers, else starts at every 1, 4 times.
export function withFrequency(recurrence: MeetingRecurrence | null, frequency: string, systemTimeZone: string): MeetingRecurrence | null {
  if (frequency !== "daily" && frequency !== "weekly" && frequency !== "monthly") return null;
  return recurrence ? { ...recurrence, frequency } : { frequency, interval: 1, count: 4, timeZone: systemTimeZone };
}

export function systemTimeZone(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || "UTC";
  } catch {
    return "UTC";
  }
}
