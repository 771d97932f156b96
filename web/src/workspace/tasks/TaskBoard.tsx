import { useLocale } from "../../shared/locale";
import { isOverdue, labelOf, PRIORITY_LABELS, STATUS_LABELS, TASK_STATUSES } from "./taskRecords";
import type { WorkspaceTask } from "./taskRecords";
import type { WorkspaceTasksModel } from "./useWorkspaceTasks";
import { mayChangeStatus } from "./taskRights";

interface TaskViewProps {
  model: WorkspaceTasksModel;
  tasks: WorkspaceTask[];
  now: number;
}

export function TaskBoard({ model, tasks, now }: TaskViewProps) {
  const { t, languageTag } = useLocale();
  return (
    <div className="workspace-task-board">
      {TASK_STATUSES.map((status) => {
        const column = tasks.filter((task) => task.status === status);
        const label = t(...STATUS_LABELS[status]);
        return (
          <section key={status} className="workspace-task-column" aria-label={label} data-status={status}>
            <h3 className="workspace-task-column__title">
              {label} <span className="workspace-task-column__count">{column.length}</span>
            </h3>
            {column.length === 0 ? <p className="muted">{t("Keine Aufgaben", "No tasks", "Sin tareas")}</p> : null}
            {column.map((task) => (
              <article
                key={task.taskId}
                className="workspace-task-card"
                data-priority={task.priority}
                data-selected={model.selected?.taskId === task.taskId ? "true" : "false"}
              >
                <button type="button" className="workspace-task-card__open" onClick={() => model.select(task)}>
                  <span className="workspace-task-card__priority">{labelOf(PRIORITY_LABELS, task.priority, t)}</span>
                  <strong className="workspace-task-card__title">{task.title}</strong>
                  {task.description ? <span className="workspace-task-card__description">{task.description}</span> : null}
                  <span className="workspace-task-card__meta">
                    {task.dueAtUtc ? (
                      <time dateTime={task.dueAtUtc} data-overdue={isOverdue(task, now) ? "true" : "false"}>
                        {new Date(task.dueAtUtc).toLocaleDateString(languageTag)}
                      </time>
                    ) : null}
                    <span>{task.assigneeMembershipIds.length > 0 ? task.assigneeMembershipIds.length : "–"}</span>
                  </span>
                </button>
                <select
                  className="workspace-task-card__status"
                  aria-label={t(`Status von ${task.title}`, `Status of ${task.title}`, `Estado de ${task.title}`)}
                  value={task.status}
                  disabled={!mayChangeStatus(model.membership, task) || model.statusChanging(task.taskId)}
                  onChange={(event) => model.changeStatus(task, event.target.value)}
                >
                  {TASK_STATUSES.map((option) => (
                    <option key={option} value={option}>
                      {t(...STATUS_LABELS[option])}
                    </option>
                  ))}
                </select>
              </article>
            ))}
          </section>
        );
      })}
    </div>
  );
}

export function TaskList({ model, tasks }: Omit<TaskViewProps, "now">) {
  const { t } = useLocale();
  if (tasks.length === 0) {
    return (
      <div className="workspace-task-empty">
        <p>{t("Keine passenden Aufgaben", "No matching tasks", "No hay tareas que coincidan")}</p>
        <p className="muted">
          {t("Lege eine Aufgabe an oder ändere den Filter.", "Create a task or change the filter.", "Crea una tarea o cambia el filtro.")}
        </p>
      </div>
    );
  }
  const projectName = (id: string | null) =>
    model.projects.find((project) => project.projectId === id)?.name ?? t("Ohne Projekt", "No project", "Sin proyecto");
  return (
    <ul className="workspace-task-list">
      {tasks.map((task) => (
        <li key={task.taskId} data-selected={model.selected?.taskId === task.taskId ? "true" : "false"}>
          <button type="button" className="workspace-task-row" onClick={() => model.select(task)}>
            <span className="workspace-task-row__done" aria-hidden="true">
              {task.status === "done" ? "✓" : ""}
            </span>
            <span className="workspace-task-row__title">{task.title}</span>
            <span className="workspace-task-row__project">{projectName(task.projectId)}</span>
            <span className="workspace-task-row__priority">{labelOf(PRIORITY_LABELS, task.priority, t)}</span>
            <span className="workspace-task-row__status">{labelOf(STATUS_LABELS, task.status, t)}</span>
          </button>
        </li>
      ))}
    </ul>
  );
}
