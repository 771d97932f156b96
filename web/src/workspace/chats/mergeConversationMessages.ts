// Messages of a conversation, oldest first: one copy per id (a newer or equal version wins),
// ordered by their time as an instant, then by id. A message whose time cannot be read keeps
// its place among the others.
import type { WorkspaceMessage } from "../workspaceRecords";

const versionOf = (message: WorkspaceMessage) => (typeof message.version === "number" ? message.version : 0);

export function mergeConversationMessages(existing: readonly WorkspaceMessage[], incoming: readonly WorkspaceMessage[]): WorkspaceMessage[] {
  const merged = [...existing];
  const index = new Map(merged.map((message, i) => [message.messageId, i]));
  for (const message of incoming) {
    const at = index.get(message.messageId);
    if (at === undefined) {
      index.set(message.messageId, merged.length);
      merged.push(message);
    } else if (versionOf(message) >= versionOf(merged[at])) {
      merged[at] = message;
    }
  }
  const timed = merged.map((message, i) => ({ message, i, time: Date.parse(message.createdAtUtc) })).filter((entry) => !Number.isNaN(entry.time));
  const slots = timed.map((entry) => entry.i);
  const ordered = [...timed].sort((a, b) => a.time - b.time || (a.message.messageId < b.message.messageId ? -1 : a.message.messageId > b.message.messageId ? 1 : 0));
  slots.forEach((slot, n) => {
    merged[slot] = ordered[n].message;
  });
  return merged;
}
