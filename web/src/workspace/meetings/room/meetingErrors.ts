// A superseded join, renewal or media step: it stops quietly and is never shown.
export class MeetingOperationCancelledError extends Error {
  constructor() {
    super("Meeting operation cancelled");
    this.name = "MeetingOperationCancelledError";
  }
}

// A republish failed and the previous published state could not be restored either.
export class MeetingPublisherRollbackError extends Error {
  constructor() {
    super("Der Medien-Publisher konnte nicht auf den vorherigen Zustand zurückgesetzt werden.");
    this.name = "MeetingPublisherRollbackError";
  }
}

export const isCancelled = (error: unknown) => error instanceof MeetingOperationCancelledError;

export function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}
