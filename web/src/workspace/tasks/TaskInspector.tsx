import { useId } from "react";

import { useLocale } from "../../shared/locale";
import { memberDisplayName } from "../workspaceStore";
import type { WorkspaceMembership } from "../workspaceStore";
import {
  labelOf,
  LINK_KIND_LABELS,
  PRIORITY_LABELS,
  STATUS_LABELS,
  TASK_LINK_KINDS,
  TASK_PRIORITIES,
  TASK_STATUSES,
} from "./taskRecords";
import type { WorkspaceTask } from "./taskRecords";
import { canSubmitTitle, DESCRIPTION_MAX, taskEditorFields, TITLE_MAX } from "./taskEditorState";
import type { TaskEditorFields } from "./taskEditorState";
import { mayEditTask } from "./taskRights";
import type { WorkspaceTasksModel } from "./useWorkspaceTasks";

const MEMBER_FALLBACK = "Workspace-Mitglied";

// Names by membership id among the active members only.
function nameOf(active: readonly WorkspaceMembership[], membershipId: string): string {
  const index = active.findIndex((member) => member.membershipId === membershipId);
  return index < 0 ? MEMBER_FALLBACK : memberDisplayName(active[index], index + 1);
}

export function TaskDetail({ model, task, active }: { model: WorkspaceTasksModel; task: WorkspaceTask; active: WorkspaceMembership[] }) {
  const { t, languageTag } = useLocale();
  const project = model.projects.find((item) => item.projectId === task.projectId);
  const assignees = task.assigneeMembershipIds.map((id) => nameOf(active, id));
  return (
    <div className="workspace-task-detail">
      <header className="workspace-task-detail__header">
        <span className="workspace-task-card__priority">{labelOf(PRIORITY_LABELS, task.priority, t)}</span>
        <h2>{task.title}</h2>
        {mayEditTask(model.membership, task) ? (
          <button type="button" onClick={() => model.setEditor(taskEditorFields(task))}>
            {t("Bearbeiten", "Edit", "Editar")}
          </button>
        ) : null}
        <button type="button" onClick={() => model.select(null)} aria-label={t("Schließen", "Close", "Cerrar")}>
          ×
        </button>
      </header>
      <p>{task.description || t("Keine Beschreibung.", "No description.", "Sin descripción.")}</p>
      <dl className="workspace-task-detail__facts">
        <dt>{t("Status", "Status", "Estado")}</dt>
        <dd>{labelOf(STATUS_LABELS, task.status, t)}</dd>
        <dt>{t("Projekt", "Project", "Proyecto")}</dt>
        <dd>{project?.name ?? t("Ohne Projekt", "No project", "Sin proyecto")}</dd>
        <dt>{t("Fällig", "Due", "Vence")}</dt>
        <dd>{task.dueAtUtc ? new Date(task.dueAtUtc).toLocaleString(languageTag) : t("Nicht festgelegt", "Not set", "Sin fecha")}</dd>
        <dt>{t("Zuständig", "Assignees", "Responsables")}</dt>
        <dd>{assignees.length > 0 ? assignees.join(", ") : t("Niemand", "Nobody", "Nadie")}</dd>
      </dl>
      {task.checklist.length > 0 ? (
        <ul className="workspace-task-detail__checklist">
          {task.checklist.map((item, index) => (
            <li key={item.checklistItemId || index} data-completed={item.completed ? "true" : "false"}>
              <span aria-hidden="true">{item.completed ? "☑" : "☐"}</span> {item.text}
            </li>
          ))}
        </ul>
      ) : null}
      {task.links.length > 0 ? (
        <ul className="workspace-task-detail__links">
          {task.links.map((link, index) => (
            <li key={`${link.kind}:${link.entityId}:${index}`}>
              {link.label} <span className="muted">{labelOf(LINK_KIND_LABELS, link.kind, t)}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

export function TaskEditor({ model, editor, active }: { model: WorkspaceTasksModel; editor: TaskEditorFields; active: WorkspaceMembership[] }) {
  const { t } = useLocale();
  const ids = useId();
  const set = (patch: Partial<TaskEditorFields>) => model.setEditor({ ...editor, ...patch });
  const existing = editor.task;
  const toggleAssignee = (membershipId: string) =>
    set({
      assigneeMembershipIds: editor.assigneeMembershipIds.includes(membershipId)
        ? editor.assigneeMembershipIds.filter((id) => id !== membershipId)
        : [...editor.assigneeMembershipIds, membershipId],
    });
  const setLink = (index: number, patch: Partial<TaskEditorFields["links"][number]>) =>
    set({ links: editor.links.map((link, i) => (i === index ? { ...link, ...patch } : link)) });

  return (
    <form
      className="workspace-task-editor"
      onSubmit={(event) => {
        event.preventDefault();
        model.save();
      }}
    >
      <h2>{existing ? t("Aufgabe bearbeiten", "Edit task", "Editar tarea") : t("Neue Aufgabe", "New task", "Nueva tarea")}</h2>
      <label htmlFor={`${ids}-title`}>{t("Titel", "Title", "Título")}</label>
      <input id={`${ids}-title`} value={editor.title} maxLength={TITLE_MAX} required onChange={(e) => set({ title: e.target.value })} />
      <label htmlFor={`${ids}-description`}>{t("Beschreibung", "Description", "Descripción")}</label>
      <textarea
        id={`${ids}-description`}
        value={editor.description}
        maxLength={DESCRIPTION_MAX}
        onChange={(e) => set({ description: e.target.value })}
      />
      <label htmlFor={`${ids}-project`}>{t("Projekt", "Project", "Proyecto")}</label>
      <select id={`${ids}-project`} value={editor.projectId} onChange={(e) => set({ projectId: e.target.value })}>
        <option value="">{t("Ohne Projekt", "No project", "Sin proyecto")}</option>
        {model.projects.map((project) => (
          <option key={project.projectId} value={project.projectId}>
            {project.name}
          </option>
        ))}
      </select>
      <label htmlFor={`${ids}-priority`}>{t("Priorität", "Priority", "Prioridad")}</label>
      <select id={`${ids}-priority`} value={editor.priority} onChange={(e) => set({ priority: e.target.value })}>
        {TASK_PRIORITIES.map((priority) => (
          <option key={priority} value={priority}>
            {t(...PRIORITY_LABELS[priority])}
          </option>
        ))}
      </select>
      <label htmlFor={`${ids}-status`}>{t("Status", "Status", "Estado")}</label>
      <select id={`${ids}-status`} value={editor.status} onChange={(e) => set({ status: e.target.value })}>
        {TASK_STATUSES.map((status) => (
          <option key={status} value={status}>
            {t(...STATUS_LABELS[status])}
          </option>
        ))}
      </select>
      <label htmlFor={`${ids}-due`}>{t("Fällig am", "Due", "Vence")}</label>
      <input id={`${ids}-due`} type="datetime-local" value={editor.due} onChange={(e) => set({ due: e.target.value })} />
      <fieldset className="workspace-task-editor__assignees">
        <legend>{t("Zuständig", "Assignees", "Responsables")}</legend>
        {active.map((member, index) => (
          <label key={member.membershipId}>
            <input
              type="checkbox"
              checked={editor.assigneeMembershipIds.includes(member.membershipId)}
              onChange={() => toggleAssignee(member.membershipId)}
            />
            {memberDisplayName(member, index + 1)}
          </label>
        ))}
      </fieldset>
      <label htmlFor={`${ids}-checklist`}>{t("Checkliste", "Checklist", "Lista de control")}</label>
      <textarea id={`${ids}-checklist`} value={editor.checklist} onChange={(e) => set({ checklist: e.target.value })} />
      <p className="muted">
        {t(
          "Eine Zeile pro Punkt; mit [x] als erledigt markieren.",
          "One line per item; use [x] to mark it complete.",
          "Una línea por punto; márcalo como hecho con [x].",
        )}
      </p>
      <fieldset className="workspace-task-editor__links">
        <legend>{t("Verknüpfungen", "Links", "Enlaces")}</legend>
        {editor.links.map((link, index) => (
          <div key={index} className="workspace-task-editor__link">
            <select aria-label={t("Art", "Kind", "Tipo")} value={link.kind} onChange={(e) => setLink(index, { kind: e.target.value })}>
              {TASK_LINK_KINDS.map((kind) => (
                <option key={kind} value={kind}>
                  {t(...LINK_KIND_LABELS[kind])}
                </option>
              ))}
            </select>
            <input aria-label="ID" value={link.entityId} onChange={(e) => setLink(index, { entityId: e.target.value })} />
            <input
              aria-label={t("Bezeichnung", "Label", "Etiqueta")}
              value={link.label}
              onChange={(e) => setLink(index, { label: e.target.value })}
            />
            <button
              type="button"
              aria-label={t("Verknüpfung entfernen", "Remove link", "Quitar enlace")}
              onClick={() => set({ links: editor.links.filter((_, i) => i !== index) })}
            >
              ×
            </button>
          </div>
        ))}
        <button type="button" onClick={() => set({ links: [...editor.links, { kind: "wiki", entityId: "", label: "" }] })}>
          {t("Verknüpfung hinzufügen", "Add link", "Añadir enlace")}
        </button>
      </fieldset>
      <div className="workspace-task-editor__actions">
        <button type="submit" className="primary-button" disabled={model.busy || !canSubmitTitle(editor.title)}>
          {t("Speichern", "Save", "Guardar")}
        </button>
        {existing && mayEditTask(model.membership, existing) ? (
          <button type="button" className="danger-button" disabled={model.busy} onClick={() => model.remove(existing)}>
            {t("Löschen", "Delete", "Eliminar")}
          </button>
        ) : null}
        <button type="button" onClick={() => model.setEditor(null)}>
          {t("Abbrechen", "Cancel", "Cancelar")}
        </button>
      </div>
    </form>
  );
}
