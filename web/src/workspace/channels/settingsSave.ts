// The posting-policy save of the channel settings: one request id per intended change, reused
// while the same change is retried.
import type { ChannelPostingPolicy } from "../workspaceRecords";

export interface PendingSave {
  fingerprint: string;
  clientRequestId: string;
}

export function settingsFingerprint(updatedAtUtc: string, policy: ChannelPostingPolicy | null): string {
  return JSON.stringify([
    updatedAtUtc,
    policy && {
      publisherMembershipIds: [...policy.publisherMembershipIds].sort(),
      allowReplies: policy.allowReplies,
      allowReactions: policy.allowReactions,
    },
  ]);
}

export function pendingSaveFor(previous: PendingSave | null, fingerprint: string): PendingSave {
  return previous?.fingerprint === fingerprint ? previous : { fingerprint, clientRequestId: crypto.randomUUID() };
}
