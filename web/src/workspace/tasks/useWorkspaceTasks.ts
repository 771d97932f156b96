// State and actions of the tasks area for the active workspace. Answers that arrive after a
// workspace switch, and loads overtaken by a newer one or by a write, are dropped.
import { useCallback, useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import type { ScopedRun } from "../../shared/async/taskScope";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { useLocale } from "../../shared/locale";
import { useWorkspaces, workspaceErrorText } from "../workspaceStore";
import type { WorkspaceMembership } from "../workspaceStore";
import {
  changeTaskStatus,
  createProject,
  deleteTask,
  readTaskLists,
  saveTask,
  updateProject,
} from "./tasksApi";
import type { ProjectFields } from "./tasksApi";
import { canSubmitTitle, fieldsToSend } from "./taskEditorState";
import type { TaskEditorFields } from "./taskEditorState";
import type { WorkspaceProject, WorkspaceTask } from "./taskRecords";
import { mayChangeStatus, mayCreate, mayEditProject, mayEditTask } from "./taskRights";

// Each task's status change runs on its own: another task's change never frees its select.
const statusAction = (taskId: string) => `status:${taskId}`;

export function useWorkspaceTasks(highlightedTaskId: string | undefined) {
  const { t } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membership: WorkspaceMembership | null = bootstrap?.currentMembership ?? null;

  const [tasks, setTasks] = useState<WorkspaceTask[]>([]);
  const [projects, setProjects] = useState<WorkspaceProject[]>([]);
  const [truncated, setTruncated] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [selected, setSelectedState] = useState<WorkspaceTask | null>(null);
  const [projectFilter, setProjectFilter] = useState("all");
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [editor, setEditor] = useState<TaskEditorFields | null>(null);
  // The editor as an answer that ends later must see it.
  const shownEditor = useRef(editor);
  shownEditor.current = editor;

  // List reads of this workspace, only the latest; actions, each ignored after a switch.
  const scope = useTaskScope(workspaceId);
  const actions = useSingleFlight(workspaceId);
  const busy = loading || actions.busy;

  // The selection as a load that ends later must see it, not as its render saw it.
  const selectedId = useRef<string | null>(null);
  const setSelected = useCallback((task: WorkspaceTask | null) => {
    selectedId.current = task?.taskId ?? null;
    setSelectedState(task);
  }, []);
  // A highlighted task is selected once it is in the list; later reloads keep the user's choice.
  const pendingHighlight = useRef<string | null>(null);

  const load = useCallback(async () => {
    if (!workspaceId) return;
    setLoading(true);
    try {
      const result = await scope.run(() => readTaskLists(workspaceRequest, workspaceId), { lane: "load" });
      if (!result.current) return;
      const lists = result.value;
      setTasks(lists.tasks.items);
      setProjects(lists.projects.items);
      setTruncated(lists.tasks.truncated);
      setLoaded(true);
      const find = (id: string | null) => (id ? (lists.tasks.items.find((task) => task.taskId === id) ?? null) : null);
      const highlighted = find(pendingHighlight.current);
      if (highlighted) pendingHighlight.current = null;
      setSelected(highlighted ?? find(selectedId.current));
      setLoading(false);
    } catch (failure) {
      setError(workspaceErrorText(failure));
      setLoading(false);
    }
  }, [workspaceId, workspaceRequest, scope, setSelected]);

  useEffect(() => {
    setTasks([]);
    setProjects([]);
    setTruncated(false);
    setLoaded(false);
    setSelected(null);
    setEditor(null);
    setProjectFilter("all");
    setError("");
    setNotice("");
    void load();
  }, [load, setSelected]);

  const listed = useRef(tasks);
  listed.current = tasks;
  // Only a new highlight selects; the list's own changes keep the user's selection.
  useEffect(() => {
    pendingHighlight.current = highlightedTaskId ?? null;
    const task = highlightedTaskId ? listed.current.find((item) => item.taskId === highlightedTaskId) : undefined;
    if (task) {
      pendingHighlight.current = null;
      setSelected(task);
      setEditor(null);
    }
  }, [highlightedTaskId, setSelected]);

  // Runs one write. A list read that runs meanwhile could bring back what the write changes, so
  // it is dropped, and read again once the write is done. Its answer counts only while the same
  // workspace is shown; `done` says whether the lists are read again anyway.
  const write = <T,>(name: string, action: () => Promise<T>, done: (result: T, run: ScopedRun) => "reload" | void) =>
    actions.run(name, async (run) => {
      setError("");
      setNotice("");
      let stale = scope.supersede("load");
      let reload = false;
      try {
        const result = await action();
        stale = scope.supersede("load") || stale;
        if (run.isCurrent()) reload = done(result, run) === "reload";
        return true;
      } catch (failure) {
        if (run.isCurrent()) setError(workspaceErrorText(failure));
        return false;
      } finally {
        if (run.isCurrent() && (reload || stale)) void load();
      }
    });

  const save = () => {
    if (!editor || busy || !canSubmitTitle(editor.title)) return;
    const existing = editor.task;
    if (existing ? !mayEditTask(membership, existing) : !mayCreate(membership)) return;
    const { opening } = editor;
    void write("save", () => saveTask(workspaceRequest, workspaceId, fieldsToSend(editor), existing), (task) => {
      setNotice(existing ? t("Aufgabe aktualisiert.", "Task updated.", "Tarea actualizada.") : t("Aufgabe angelegt.", "Task created.", "Tarea creada."));
      // An editor the user opened meanwhile keeps its input, and the selection stays hers.
      if (shownEditor.current?.opening === opening) {
        setEditor(null);
        setSelected(task);
      }
      return "reload";
    });
  };

  const changeStatus = (task: WorkspaceTask, status: string) => {
    if (status === task.status || !mayChangeStatus(membership, task)) return;
    void write(statusAction(task.taskId), () => changeTaskStatus(workspaceRequest, workspaceId, task, status), (reply) => {
      setTasks((list) => list.map((item) => (item.taskId === reply.taskId ? reply : item)));
      if (selectedId.current === reply.taskId) setSelected(reply);
    });
  };

  const remove = (task: WorkspaceTask) => {
    if (!mayEditTask(membership, task) || busy) return;
    if (!window.confirm(t(`„${task.title}“ wirklich löschen?`, `Really delete “${task.title}”?`, `¿Eliminar «${task.title}»?`))) return;
    const opening = shownEditor.current?.opening ?? null;
    void write("delete", () => deleteTask(workspaceRequest, workspaceId, task), () => {
      if ((shownEditor.current?.opening ?? null) === opening) {
        if (selectedId.current === task.taskId) setSelected(null);
        setEditor(null);
      }
      setNotice(t("Aufgabe gelöscht.", "Task deleted.", "Tarea eliminada."));
      return "reload";
    });
  };

  // True once the project exists, so the form is cleared only then.
  const addProject = async (name: string): Promise<boolean> => {
    if (!mayCreate(membership) || name.trim() === "" || busy) return false;
    const created = await write("project", () => createProject(workspaceRequest, workspaceId, name), (project) => {
      setProjects((list) => [...list, project]);
      setProjectFilter(project.projectId);
    });
    return created === true;
  };

  const editProject = (project: WorkspaceProject, fields: Omit<ProjectFields, "archived">) => {
    if (!mayEditProject(membership, project) || busy) return;
    const name = fields.name.trim() === "" ? project.name : fields.name;
    void write(
      "project-update",
      () => updateProject(workspaceRequest, workspaceId, project, { ...fields, name, archived: project.archived }),
      () => {
        setNotice(t("Projekt aktualisiert.", "Project updated.", "Proyecto actualizado."));
        return "reload";
      },
    );
  };

  const archiveProject = (project: WorkspaceProject, fields: Omit<ProjectFields, "archived">) => {
    if (!mayEditProject(membership, project) || busy) return;
    const question = t(`„${project.name}“ archivieren?`, `Archive “${project.name}”?`, `¿Archivar «${project.name}»?`);
    if (!window.confirm(question)) return;
    const name = fields.name.trim() === "" ? project.name : fields.name;
    void write(
      "project-update",
      () => updateProject(workspaceRequest, workspaceId, project, { ...fields, name, archived: true }),
      () => {
        setProjectFilter("all");
        setNotice(t("Projekt archiviert.", "Project archived.", "Proyecto archivado."));
        return "reload";
      },
    );
  };

  const select = (task: WorkspaceTask | null) => {
    setSelected(task);
    setEditor(null);
  };

  return {
    workspaceId,
    membership,
    members: bootstrap?.members ?? [],
    tasks,
    projects,
    truncated,
    loaded,
    loading,
    selected,
    select,
    projectFilter,
    setProjectFilter,
    // Any list read or action: the buttons that start one are disabled meanwhile.
    busy,
    statusChanging: (taskId: string) => actions.isBusy(statusAction(taskId)),
    error,
    notice,
    editor,
    setEditor,
    save,
    changeStatus,
    remove,
    addProject,
    editProject,
    archiveProject,
  };
}

export type WorkspaceTasksModel = ReturnType<typeof useWorkspaceTasks>;
