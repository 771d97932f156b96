// A meeting record for tests: scheduled, without lobby or channel, organized by "m-org".
import type { Meeting } from "./meetingRecords";

export const meetingRecord = (meetingId: string, over: Partial<Meeting> = {}): Meeting => ({
  meetingId,
  title: `Meeting ${meetingId}`,
  description: "",
  startsAtUtc: "2024-05-10T20:00:00.000Z",
  endsAtUtc: "2024-05-10T22:00:00.000Z",
  status: "scheduled",
  organizerMembershipId: "m-org",
  channelId: null,
  channelScoped: false,
  lobbyEnabled: false,
  ...over,
});
