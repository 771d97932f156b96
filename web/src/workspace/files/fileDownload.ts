// Opening a file version in the user's browser. The plan's address is checked like the
// preview's before anything is opened.
import { downloadPlanPath } from "./filesApi";
import type { WorkspaceRequestFn } from "./filesApi";
import { checkDownloadAuthority } from "./storageUrl";
import type { DownloadPlan } from "./storageUrl";

export function openInBrowser(url: string) {
  // The shell hands new windows to the desktop's browser.
  window.open(url, "_blank", "noopener,noreferrer");
}

export async function downloadFileVersion(
  request: WorkspaceRequestFn,
  workspaceId: string,
  fileId: string,
  versionId?: string,
): Promise<void> {
  const plan = await request<DownloadPlan>("GET", downloadPlanPath(workspaceId, fileId, versionId));
  openInBrowser(checkDownloadAuthority(plan, workspaceId, fileId));
}
