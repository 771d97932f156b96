import { AutomationPanel } from "../automation/AutomationGrantsPanel";
import type { WorkspaceAreaProps } from "./areaScreens";

// The activity area: the automation panel first, then the workspace at a glance.
export function ActivityDashboard(_props: WorkspaceAreaProps) {
  return (
    <div className="workspace-dashboard workspace-activity">
      <AutomationPanel />
    </div>
  );
}
