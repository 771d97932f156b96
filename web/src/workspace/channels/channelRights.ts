// What the user may do in a channel: the server's permissions where it sent them, else the
// role and the channel's posting policy.
import type { WorkspaceBootstrap, WorkspaceChannel, WorkspaceMessage } from "../workspaceRecords";

const roleOf = (bootstrap: WorkspaceBootstrap | null) => bootstrap?.currentMembership?.role ?? "";

export function mayPostInChannel(channel: WorkspaceChannel, bootstrap: WorkspaceBootstrap | null): boolean {
  if (typeof channel.permissions?.canPost === "boolean") return channel.permissions.canPost;
  if (!bootstrap) return false;
  const role = roleOf(bootstrap);
  if (role === "guest") return false;
  const policy = channel.postingPolicy;
  const membershipId = bootstrap.currentMembership?.membershipId;
  return (
    !policy ||
    role === "owner" ||
    role === "admin" ||
    channel.createdByMembershipId === membershipId ||
    (policy.publisherMembershipIds ?? []).includes(membershipId)
  );
}

export function mayAddReaction(channel: WorkspaceChannel, bootstrap: WorkspaceBootstrap | null): boolean {
  return (
    channel.permissions?.canReact !== false && roleOf(bootstrap) !== "guest" && !!bootstrap && channel.postingPolicy?.allowReactions !== false
  );
}

export function mayRemoveReaction(bootstrap: WorkspaceBootstrap | null): boolean {
  return !!bootstrap && roleOf(bootstrap) !== "guest";
}

export function mayReply(channel: WorkspaceChannel, bootstrap: WorkspaceBootstrap | null, parent: WorkspaceMessage): boolean {
  return (
    !parent.isDeleted &&
    channel.permissions?.canReply !== false &&
    !!bootstrap &&
    roleOf(bootstrap) !== "guest" &&
    channel.postingPolicy?.allowReplies !== false
  );
}

export function mayCreate(bootstrap: WorkspaceBootstrap | null): boolean {
  return !!bootstrap && roleOf(bootstrap) !== "guest";
}
