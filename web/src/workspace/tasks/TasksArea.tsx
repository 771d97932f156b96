import type { WorkspaceAreaProps } from "../shell/areaProps";
import { WorkspaceTasksScreen } from "./WorkspaceTasksScreen";

// The tasks area as the workspace root shows it.
export function TasksArea({ highlightedId }: WorkspaceAreaProps) {
  return <WorkspaceTasksScreen highlightedTaskId={highlightedId || undefined} />;
}
