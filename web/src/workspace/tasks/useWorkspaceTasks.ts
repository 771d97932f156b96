// State and actions of the tasks area for the active workspace. Answers that arrive after a
// workspace switch, and loads overtaken by a newer one, are dropped.
import { useCallback, useEffect, useRef, useState } from "react";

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

// "load", "save", "delete", "project", "project-update" or the id of a task whose status changes.
export type TasksBusy = string | null;

export function useWorkspaceTasks(highlightedTaskId: string | undefined) {
  const { t } = useLocale();
  const { activeWorkspace, bootstrap, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const membership: WorkspaceMembership | null = bootstrap?.currentMembership ?? null;

  const [tasks, setTasks] = useState<WorkspaceTask[]>([]);
  const [projects, setProjects] = useState<WorkspaceProject[]>([]);
  const [truncated, setTruncated] = useState(false);
  const [loaded, setLoaded] = useState(false);
  const [selected, setSelectedState] = useState<WorkspaceTask | null>(null);
  const [projectFilter, setProjectFilter] = useState("all");
  const [busy, setBusy] = useState<TasksBusy>(null);
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [editor, setEditor] = useState<TaskEditorFields | null>(null);

  const current = useRef(workspaceId);
  current.current = workspaceId;
  const loadSeq = useRef(0);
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
    const seq = ++loadSeq.current;
    setBusy("load");
    try {
      const lists = await readTaskLists(workspaceRequest, workspaceId);
      if (seq !== loadSeq.current || current.current !== workspaceId) return;
      setTasks(lists.tasks.items);
      setProjects(lists.projects.items);
      setTruncated(lists.tasks.truncated);
      setLoaded(true);
      const find = (id: string | null) => (id ? (lists.tasks.items.find((task) => task.taskId === id) ?? null) : null);
      const highlighted = find(pendingHighlight.current);
      if (highlighted) pendingHighlight.current = null;
      setSelected(highlighted ?? find(selectedId.current));
    } catch (failure) {
      if (seq === loadSeq.current && current.current === workspaceId) setError(workspaceErrorText(failure));
    } finally {
      if (seq === loadSeq.current) setBusy((marker) => (marker === "load" ? null : marker));
    }
  }, [workspaceId, workspaceRequest, setSelected]);

  useEffect(() => {
    setTasks([]);
    setProjects([]);
    setTruncated(false);
    setLoaded(false);
    setSelected(null);
    setEditor(null);
    setProjectFilter("all");
    setBusy(null);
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

  // Runs one action; its answer counts only while the same workspace is shown.
  const run = async <T,>(marker: string, action: () => Promise<T>, done: (result: T) => void) => {
    const started = workspaceId;
    setBusy(marker);
    setError("");
    setNotice("");
    try {
      const result = await action();
      if (current.current === started) done(result);
    } catch (failure) {
      if (current.current === started) setError(workspaceErrorText(failure));
    } finally {
      if (current.current === started) setBusy((value) => (value === marker ? null : value));
    }
  };

  const save = () => {
    if (!editor || busy !== null || !canSubmitTitle(editor.title)) return;
    const existing = editor.task;
    if (existing ? !mayEditTask(membership, existing) : !mayCreate(membership)) return;
    void run("save", () => saveTask(workspaceRequest, workspaceId, fieldsToSend(editor), existing), (task) => {
      setNotice(existing ? t("Aufgabe aktualisiert.", "Task updated.", "Tarea actualizada.") : t("Aufgabe angelegt.", "Task created.", "Tarea creada."));
      setEditor(null);
      setSelected(task);
      void load();
    });
  };

  const changeStatus = (task: WorkspaceTask, status: string) => {
    if (status === task.status || !mayChangeStatus(membership, task) || busy === task.taskId) return;
    void run(task.taskId, () => changeTaskStatus(workspaceRequest, workspaceId, task, status), (reply) => {
      setTasks((list) => list.map((item) => (item.taskId === reply.taskId ? reply : item)));
      if (selectedId.current === reply.taskId) setSelected(reply);
    });
  };

  const remove = (task: WorkspaceTask) => {
    if (!mayEditTask(membership, task) || busy !== null) return;
    if (!window.confirm(t(`„${task.title}“ wirklich löschen?`, `Really delete “${task.title}”?`, `¿Eliminar «${task.title}»?`))) return;
    void run("delete", () => deleteTask(workspaceRequest, workspaceId, task), () => {
      setSelected(null);
      setEditor(null);
      setNotice(t("Aufgabe gelöscht.", "Task deleted.", "Tarea eliminada."));
      void load();
    });
  };

  const addProject = (name: string) => {
    if (!mayCreate(membership) || name.trim() === "" || busy !== null) return;
    void run("project", () => createProject(workspaceRequest, workspaceId, name), (project) => {
      setProjects((list) => [...list, project]);
      setProjectFilter(project.projectId);
    });
  };

  const editProject = (project: WorkspaceProject, fields: Omit<ProjectFields, "archived">) => {
    if (!mayEditProject(membership, project) || busy !== null) return;
    const name = fields.name.trim() === "" ? project.name : fields.name;
    void run(
      "project-update",
      () => updateProject(workspaceRequest, workspaceId, project, { ...fields, name, archived: project.archived }),
      () => {
        setNotice(t("Projekt aktualisiert.", "Project updated.", "Proyecto actualizado."));
        void load();
      },
    );
  };

  const archiveProject = (project: WorkspaceProject, fields: Omit<ProjectFields, "archived">) => {
    if (!mayEditProject(membership, project) || busy !== null) return;
    const question = t(`„${project.name}“ archivieren?`, `Archive “${project.name}”?`, `¿Archivar «${project.name}»?`);
    if (!window.confirm(question)) return;
    const name = fields.name.trim() === "" ? project.name : fields.name;
    void run(
      "project-update",
      () => updateProject(workspaceRequest, workspaceId, project, { ...fields, name, archived: true }),
      () => {
        setProjectFilter("all");
        setNotice(t("Projekt archiviert.", "Project archived.", "Proyecto archivado."));
        void load();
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
    selected,
    select,
    projectFilter,
    setProjectFilter,
    busy,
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
