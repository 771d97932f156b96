// Keeps one clientRequestId per create command's content, so that retrying a failed create
// sends the same id (and, for an instant meeting, the same times) and cannot create twice.
import type { CreateMeetingCommand } from "./meetingRecords";

export type MeetingCommandContent = Omit<CreateMeetingCommand, "clientRequestId">;

// An instant meeting's times change with every press; they count as "now" and "later".
function contentKey(content: MeetingCommandContent, instant: boolean): string {
  const compared = instant ? { ...content, startsAtUtc: "now", endsAtUtc: "later" } : content;
  return JSON.stringify(compared);
}

export class PendingMeetingCommand {
  private pending: { key: string; command: CreateMeetingCommand } | null = null;

  constructor(private readonly newId: () => string = () => crypto.randomUUID()) {}

  // The command to send for this content: the pending one again when the content is the same.
  prepare(content: MeetingCommandContent, instant: boolean): CreateMeetingCommand {
    const key = contentKey(content, instant);
    if (this.pending?.key === key) return this.pending.command;
    const command = { ...content, clientRequestId: this.newId() };
    this.pending = { key, command };
    return command;
  }

  // After a success: the next create is a new one.
  forget(): void {
    this.pending = null;
  }
}
