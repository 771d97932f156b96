// How a failure reads on the meetings screen: a native text as it arrives, one of our own
// texts as it stands, any other error as its name and message.
export function meetingFailureText(failure: unknown): string {
  if (failure instanceof Error) {
    return failure.name === "Error" || failure.name === "" ? failure.message : `${failure.name}: ${failure.message}`;
  }
  return failure == null ? "" : String(failure);
}
