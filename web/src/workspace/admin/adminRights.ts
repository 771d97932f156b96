// The three rights the administration screen opens its sections by.
import type { WorkspaceBootstrap } from "../workspaceRecords";

export interface AdminRights {
  invite: boolean;
  manage: boolean;
  owner: boolean;
}

export function adminRights(bootstrap: Pick<WorkspaceBootstrap, "capabilities" | "currentMembership"> | null): AdminRights {
  const capabilities = Array.isArray(bootstrap?.capabilities) ? bootstrap.capabilities : [];
  return {
    invite: capabilities.includes("members.invite"),
    manage: capabilities.includes("members.manage"),
    owner: bootstrap?.currentMembership?.role === "owner",
  };
}
