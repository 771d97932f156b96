import type { WorkspaceAreaProps } from "../shell/areaProps";
import { WorkspaceFilesScreen } from "./WorkspaceFilesScreen";

// The files area as the workspace root shows it.
export function FilesArea({ highlightedId }: WorkspaceAreaProps) {
  return <WorkspaceFilesScreen highlightedFileId={highlightedId ?? undefined} />;
}
