// The Workspace API calls of the tasks area. Every write carries a fresh clientRequestId.
import { readPages } from "../pagedRead";
import type { PagedItems, WorkspaceRequest } from "../pagedRead";
import { workspacePath } from "../workspaceCommands";
import { normalizeTask } from "./taskRecords";
import type { ChecklistItem, ProjectColorKey, TaskLink, WorkspaceProject, WorkspaceTask } from "./taskRecords";

// Reading stops once this many tasks (or projects) were collected.
export const MAX_LISTED_TASKS = 10_000;

export const tasksPath = (workspaceId: string) => `${workspacePath(workspaceId)}/tasks`;
const taskPath = (workspaceId: string, taskId: string) => `${tasksPath(workspaceId)}/${encodeURIComponent(taskId)}`;
const projectsPath = (workspaceId: string) => `${tasksPath(workspaceId)}/projects`;

export interface TaskLists {
  tasks: PagedItems<WorkspaceTask>;
  projects: PagedItems<WorkspaceProject>;
}

export async function readTaskLists(request: WorkspaceRequest, workspaceId: string): Promise<TaskLists> {
  const [tasks, projects] = await Promise.all([
    readPages<WorkspaceTask>(request, tasksPath(workspaceId), MAX_LISTED_TASKS),
    readPages<WorkspaceProject>(request, projectsPath(workspaceId), MAX_LISTED_TASKS),
  ]);
  return { tasks: { ...tasks, items: tasks.items.map(normalizeTask) }, projects };
}

export interface TaskFields {
  projectId: string | null;
  title: string;
  description: string;
  status: string;
  priority: string;
  assigneeMembershipIds: string[];
  dueAtUtc: string | null;
  checklist: ChecklistItem[];
  links: TaskLink[];
}

// The body of a create or update, in the service's field order.
export function taskBody(fields: TaskFields, expectedVersion: number, clientRequestId = crypto.randomUUID()) {
  return {
    projectId: fields.projectId,
    title: fields.title.trim(),
    description: fields.description.trim(),
    status: fields.status,
    priority: fields.priority,
    assigneeMembershipIds: fields.assigneeMembershipIds,
    dueAtUtc: fields.dueAtUtc,
    checklist: fields.checklist,
    links: fields.links
      .map((link) => ({ kind: link.kind, entityId: link.entityId.trim(), label: link.label.trim() }))
      .filter((link) => link.entityId !== "" && link.label !== ""),
    expectedVersion,
    clientRequestId,
  };
}

export async function saveTask(
  request: WorkspaceRequest,
  workspaceId: string,
  fields: TaskFields,
  existing: WorkspaceTask | null,
): Promise<WorkspaceTask> {
  const reply = existing
    ? await request<WorkspaceTask>("PUT", taskPath(workspaceId, existing.taskId), taskBody(fields, existing.version))
    : await request<WorkspaceTask>("POST", tasksPath(workspaceId), taskBody(fields, 0));
  return normalizeTask(reply);
}

export async function changeTaskStatus(
  request: WorkspaceRequest,
  workspaceId: string,
  task: WorkspaceTask,
  status: string,
): Promise<WorkspaceTask> {
  const reply = await request<WorkspaceTask>("PUT", `${taskPath(workspaceId, task.taskId)}/status`, {
    status,
    expectedVersion: task.version,
    clientRequestId: crypto.randomUUID(),
  });
  return normalizeTask(reply);
}

export function deleteTask(request: WorkspaceRequest, workspaceId: string, task: WorkspaceTask): Promise<unknown> {
  return request("DELETE", taskPath(workspaceId, task.taskId), {
    expectedVersion: task.version,
    clientRequestId: crypto.randomUUID(),
  });
}

export function createProject(request: WorkspaceRequest, workspaceId: string, name: string): Promise<WorkspaceProject> {
  return request<WorkspaceProject>("POST", projectsPath(workspaceId), {
    name: name.trim(),
    description: "",
    color: "coral",
    clientRequestId: crypto.randomUUID(),
  });
}

export interface ProjectFields {
  name: string;
  description: string;
  color: ProjectColorKey;
  archived: boolean;
}

export function updateProject(
  request: WorkspaceRequest,
  workspaceId: string,
  project: WorkspaceProject,
  fields: ProjectFields,
): Promise<WorkspaceProject> {
  return request<WorkspaceProject>("PUT", `${projectsPath(workspaceId)}/${encodeURIComponent(project.projectId)}`, {
    ...fields,
    expectedVersion: project.version,
    clientRequestId: crypto.randomUUID(),
  });
}
