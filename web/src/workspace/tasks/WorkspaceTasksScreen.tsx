import { useId, useRef, useState } from "react";
import type { CSSProperties, KeyboardEvent } from "react";

import { PaneResizeHandle } from "../../shared/layout/PaneResizeHandle";
import { useStoredPaneWidth } from "../../shared/layout/useStoredPaneWidth";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { filterTasks, openCount } from "./filterTasks";
import { ProjectRail } from "./ProjectRail";
import { TaskBoard, TaskList } from "./TaskBoard";
import { newTaskFields } from "./taskEditorState";
import { TaskDetail, TaskEditor } from "./TaskInspector";
import { mayCreate } from "./taskRights";
import { MAX_LISTED_TASKS } from "./tasksApi";
import { useWorkspaceTasks } from "./useWorkspaceTasks";

export const PROJECTS_PANE = { key: "tavelo.layout.workspace-tasks.projects", minimum: 210, maximum: 420, fallback: 260 };
export const INSPECTOR_PANE = { key: "tavelo.layout.workspace-tasks.inspector", minimum: 320, maximum: 600, fallback: 390 };

export interface WorkspaceTasksScreenProps {
  highlightedTaskId?: string;
}

export function WorkspaceTasksScreen({ highlightedTaskId }: WorkspaceTasksScreenProps) {
  const { t, languageTag } = useLocale();
  const model = useWorkspaceTasks(highlightedTaskId);
  const ids = useId();
  const [mine, setMine] = useState(false);
  const [search, setSearch] = useState("");
  const [view, setView] = useState<"board" | "list">("board");
  const [railOpen, setRailOpen] = useState(false);
  const toggle = useRef<HTMLButtonElement>(null);
  const [projectWidth, setProjectWidth, resetProjectWidth] = useStoredPaneWidth(PROJECTS_PANE.key, PROJECTS_PANE);
  const [inspectorWidth, setInspectorWidth, resetInspectorWidth] = useStoredPaneWidth(INSPECTOR_PANE.key, INSPECTOR_PANE);

  const ownMembershipId = model.membership?.membershipId ?? "";
  const shown = filterTasks(model.tasks, { project: model.projectFilter, mine, search, ownMembershipId, languageTag });
  const filteredProject = model.projects.find((project) => project.projectId === model.projectFilter);
  const active = model.members.filter((member) => member.status === "active");
  const inspectorShown = model.editor !== null || model.selected !== null;
  const now = Date.now();

  const closeRail = () => {
    setRailOpen(false);
    toggle.current?.focus();
  };
  const onRailKey = (event: KeyboardEvent) => {
    if (event.key === "Escape" && railOpen) {
      event.stopPropagation();
      closeRail();
    }
  };

  const style = {
    "--workspace-project-width": `${projectWidth}px`,
    "--workspace-inspector-width": `${inspectorWidth}px`,
  } as CSSProperties;

  return (
    <div
      className="workspace-tasks"
      data-view={view}
      data-projects={railOpen ? "true" : "false"}
      data-inspector={inspectorShown ? "true" : "false"}
      style={style}
    >
      {railOpen ? (
        <div className="workspace-tasks__rail" onKeyDown={onRailKey}>
          <ProjectRail id={`${ids}-projects`} model={model} onClose={closeRail} />
          <PaneResizeHandle
            className="pane-resize-handle--projects"
            label={t("Projektleiste anpassen", "Resize projects", "Ajustar proyectos")}
            width={projectWidth}
            minimum={PROJECTS_PANE.minimum}
            maximum={PROJECTS_PANE.maximum}
            onChange={setProjectWidth}
            onReset={resetProjectWidth}
          />
        </div>
      ) : null}
      <section className="workspace-tasks__main">
        <header className="workspace-tasks__header">
          <button
            ref={toggle}
            type="button"
            aria-expanded={railOpen}
            aria-controls={`${ids}-projects`}
            onClick={() => (railOpen ? closeRail() : setRailOpen(true))}
          >
            {t("Projekte", "Projects", "Proyectos")}
          </button>
          <div className="workspace-tasks__heading">
            <h2>{filteredProject?.name ?? t("Aufgaben", "Tasks", "Tareas")}</h2>
            <p className="muted">
              {openCount(shown)}
              {t(" offen · ", " open · ", " abiertas · ")}
              {shown.length}
              {t(" gesamt", " total", " en total")}
            </p>
          </div>
          <select
            aria-label={t("Projektfilter", "Project filter", "Filtro de proyecto")}
            value={model.projectFilter}
            onChange={(event) => model.setProjectFilter(event.target.value)}
          >
            <option value="all">{t("Alle Projekte", "All projects", "Todos los proyectos")}</option>
            {model.projects.map((project) => (
              <option key={project.projectId} value={project.projectId}>
                {project.name}
              </option>
            ))}
          </select>
          <button type="button" aria-pressed={mine} onClick={() => setMine(!mine)}>
            {t("Meine", "Mine", "Mías")}
          </button>
          <input
            type="search"
            aria-label={t("Aufgaben durchsuchen", "Search tasks", "Buscar tareas")}
            placeholder={t("Suchen", "Search", "Buscar")}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <div className="workspace-tasks__views" role="group" aria-label={t("Ansicht", "View", "Vista")}>
            <button type="button" aria-pressed={view === "board"} onClick={() => setView("board")}>
              {t("Board", "Board", "Tablero")}
            </button>
            <button type="button" aria-pressed={view === "list"} onClick={() => setView("list")}>
              {t("Liste", "List", "Lista")}
            </button>
          </div>
          {mayCreate(model.membership) ? (
            <button type="button" className="primary-button" onClick={() => model.setEditor(newTaskFields(model.projectFilter))}>
              {t("Aufgabe", "Task", "Tarea")}
            </button>
          ) : null}
        </header>
        {model.error ? (
          <p className="workspace-error" role="alert">
            {readableFailure(model.error, t)}
          </p>
        ) : null}
        {model.notice ? (
          <p className="workspace-tasks__notice" role="status">
            {model.notice}
          </p>
        ) : null}
        {model.truncated ? (
          <p className="workspace-tasks__truncated" role="note">
            {t(
              `Es werden nur die ersten ${MAX_LISTED_TASKS.toLocaleString("de-DE")} Aufgaben angezeigt.`,
              `Only the first ${MAX_LISTED_TASKS.toLocaleString("en-US")} tasks are shown.`,
              `Solo se muestran las primeras ${MAX_LISTED_TASKS.toLocaleString("es-ES")} tareas.`,
            )}
          </p>
        ) : null}
        {!model.loaded && model.tasks.length === 0 && model.loading ? (
          <p className="muted">{t("Aufgaben werden geladen …", "Loading tasks…", "Cargando tareas…")}</p>
        ) : view === "board" ? (
          <TaskBoard model={model} tasks={shown} now={now} />
        ) : (
          <TaskList model={model} tasks={shown} />
        )}
      </section>
      {inspectorShown ? (
        <div className="workspace-tasks__inspector">
          <PaneResizeHandle
            className="pane-resize-handle--inspector"
            label={t("Informationen anpassen", "Resize information", "Ajustar información")}
            width={inspectorWidth}
            minimum={INSPECTOR_PANE.minimum}
            maximum={INSPECTOR_PANE.maximum}
            direction={-1}
            onChange={setInspectorWidth}
            onReset={resetInspectorWidth}
          />
          <aside className="workspace-tasks__inspector-body" aria-label="Details">
            {model.editor ? (
              <TaskEditor model={model} editor={model.editor} active={active} />
            ) : model.selected ? (
              <TaskDetail model={model} task={model.selected} active={active} />
            ) : null}
          </aside>
        </div>
      ) : null}
    </div>
  );
}
