import type { WorkspaceRequestFn } from "../files/filesApi";
import { downloadPlanPath } from "../files/filesApi";

// The loader attachment cards use: the current version's download address of a file.
export function attachmentUrlLoader(request: WorkspaceRequestFn, workspaceId: string) {
  return async (fileId: string): Promise<string> => {
    const plan = await request<{ downloadUrl?: unknown }>("GET", downloadPlanPath(workspaceId, fileId));
    return typeof plan?.downloadUrl === "string" ? plan.downloadUrl : "";
  };
}
