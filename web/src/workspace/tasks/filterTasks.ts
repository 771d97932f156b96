import { isOpenStatus } from "./taskRecords";
import type { WorkspaceTask } from "./taskRecords";

export interface TaskFilter {
  // "all" or a project id.
  project: string;
  mine: boolean;
  search: string;
  ownMembershipId: string;
  languageTag: string;
}

export function filterTasks(tasks: readonly WorkspaceTask[], filter: TaskFilter): WorkspaceTask[] {
  const needle = filter.search.trim().toLocaleLowerCase(filter.languageTag);
  return tasks.filter(
    (task) =>
      (filter.project === "all" || task.projectId === filter.project) &&
      (!filter.mine || task.assigneeMembershipIds.includes(filter.ownMembershipId)) &&
      (needle === "" || `${task.title} ${task.description}`.toLocaleLowerCase(filter.languageTag).includes(needle)),
  );
}

export const openCount = (tasks: readonly WorkspaceTask[]) => tasks.filter((task) => isOpenStatus(task.status)).length;
