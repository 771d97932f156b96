// The editor's fields, filled from a task or for a new one, and turned into what is sent.
import { isoToLocalDateTimeValue, localDateTimeValueToIso } from "../localDateTime";
import { checklistText, parseChecklist } from "./parseChecklist";
import type { TaskLink, WorkspaceTask } from "./taskRecords";
import type { TaskFields } from "./tasksApi";

export const TITLE_MAX = 240;
export const DESCRIPTION_MAX = 8000;
export const TITLE_MIN = 2;

export interface TaskEditorFields {
  // This opening of the editor: an answer to an earlier one never closes it.
  opening: string;
  // None for a new task.
  task: WorkspaceTask | null;
  title: string;
  description: string;
  // "" is no project.
  projectId: string;
  status: string;
  priority: string;
  assigneeMembershipIds: string[];
  // Local date-time value, "" for none.
  due: string;
  checklist: string;
  links: TaskLink[];
}

export function newTaskFields(projectFilter: string): TaskEditorFields {
  return {
    opening: crypto.randomUUID(),
    task: null,
    title: "",
    description: "",
    projectId: projectFilter === "all" ? "" : projectFilter,
    status: "todo",
    priority: "normal",
    assigneeMembershipIds: [],
    due: "",
    checklist: "",
    links: [],
  };
}

export function taskEditorFields(task: WorkspaceTask): TaskEditorFields {
  return {
    opening: crypto.randomUUID(),
    task,
    title: task.title,
    description: task.description,
    projectId: task.projectId ?? "",
    status: task.status,
    priority: task.priority,
    assigneeMembershipIds: [...task.assigneeMembershipIds],
    due: isoToLocalDateTimeValue(task.dueAtUtc),
    checklist: checklistText(task.checklist),
    links: task.links.map((link) => ({ ...link })),
  };
}

export const canSubmitTitle = (title: string) => title.trim().length >= TITLE_MIN;

export function fieldsToSend(editor: TaskEditorFields): TaskFields {
  return {
    projectId: editor.projectId === "" ? null : editor.projectId,
    title: editor.title,
    description: editor.description,
    status: editor.status,
    priority: editor.priority,
    assigneeMembershipIds: editor.assigneeMembershipIds,
    dueAtUtc: localDateTimeValueToIso(editor.due),
    checklist: parseChecklist(editor.checklist, editor.task?.checklist ?? []),
    links: editor.links,
  };
}
