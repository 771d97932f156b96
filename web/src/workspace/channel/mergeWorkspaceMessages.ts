import type { WorkspaceMessage } from "../workspaceRecords";

export const MESSAGE_WINDOW = 100;

// One copy per message id: the higher version wins, on equal versions the later update; newest
// first, at most the window.
export function mergeWorkspaceMessages(a: readonly WorkspaceMessage[], b: readonly WorkspaceMessage[]): WorkspaceMessage[] {
  const kept = new Map<string, WorkspaceMessage>();
  for (const message of [...a, ...b]) {
    const current = kept.get(message.messageId);
    const newer =
      !current ||
      message.version > current.version ||
      (message.version === current.version && message.updatedAtUtc > current.updatedAtUtc);
    if (newer) kept.set(message.messageId, message);
  }
  return [...kept.values()]
    .sort((x, y) => (x.createdAtUtc < y.createdAtUtc ? 1 : x.createdAtUtc > y.createdAtUtc ? -1 : 0))
    .slice(0, MESSAGE_WINDOW);
}
