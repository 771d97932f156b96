import { useId, useState } from "react";

import { useLocale } from "../../shared/locale";
import { COLOR_LABELS, PROJECT_COLORS, projectColorKey } from "./taskRecords";
import type { ProjectColorKey, WorkspaceProject } from "./taskRecords";
import { mayCreate, mayEditProject } from "./taskRights";
import type { WorkspaceTasksModel } from "./useWorkspaceTasks";

export const PROJECT_NAME_MAX = 120;
const PROJECT_DESCRIPTION_MAX = 8000;

interface ProjectRailProps {
  id: string;
  model: WorkspaceTasksModel;
  onClose: () => void;
}

export function ProjectRail({ id, model, onClose }: ProjectRailProps) {
  const { t } = useLocale();
  const ids = useId();
  const [newName, setNewName] = useState("");
  const filtered = model.projects.find((project) => project.projectId === model.projectFilter) ?? null;

  return (
    <aside id={id} className="workspace-project-rail" aria-label={t("Projekte", "Projects", "Proyectos")}>
      <header className="workspace-project-rail__header">
        <h2>{t("Projekte", "Projects", "Proyectos")}</h2>
        <button type="button" onClick={onClose} aria-label={t("Projekte schließen", "Close projects", "Cerrar proyectos")}>
          ×
        </button>
      </header>
      <ul className="workspace-project-rail__list">
        <li>
          <button type="button" aria-pressed={model.projectFilter === "all"} onClick={() => model.setProjectFilter("all")}>
            {t("Alle Aufgaben", "All tasks", "Todas las tareas")}
          </button>
        </li>
        {model.projects.map((project) => (
          <li key={project.projectId}>
            <button
              type="button"
              aria-pressed={model.projectFilter === project.projectId}
              data-color={projectColorKey(project.color)}
              onClick={() => model.setProjectFilter(project.projectId)}
            >
              <span className="workspace-project-dot" aria-hidden="true" />
              {project.name}
            </button>
          </li>
        ))}
      </ul>
      {mayCreate(model.membership) ? (
        <form
          className="workspace-project-create"
          onSubmit={(event) => {
            event.preventDefault();
            if (newName.trim() === "") return;
            void model.addProject(newName).then((created) => {
              if (created) setNewName("");
            });
          }}
        >
          <label htmlFor={`${ids}-new`}>{t("Neues Projekt", "New project", "Nuevo proyecto")}</label>
          <input id={`${ids}-new`} value={newName} maxLength={PROJECT_NAME_MAX} onChange={(e) => setNewName(e.target.value)} />
          <button type="submit" disabled={newName.trim().length < 2 || model.busy}>
            {t("Projekt anlegen", "Create project", "Crear proyecto")}
          </button>
        </form>
      ) : null}
      {filtered && mayEditProject(model.membership, filtered) ? (
        // A new version of the project starts the form afresh; a reload that brings the same one keeps the edit.
        <ProjectForm key={`${filtered.projectId}:${filtered.version}`} model={model} project={filtered} />
      ) : null}
    </aside>
  );
}

function ProjectForm({ model, project }: { model: WorkspaceTasksModel; project: WorkspaceProject }) {
  const { t } = useLocale();
  const ids = useId();
  const [name, setName] = useState(project.name);
  const [description, setDescription] = useState(project.description ?? "");
  const [color, setColor] = useState<ProjectColorKey>(projectColorKey(project.color));
  const fields = { name, description, color };
  return (
    <form
      className="workspace-project-edit"
      onSubmit={(event) => {
        event.preventDefault();
        model.editProject(project, fields);
      }}
    >
      <h3>{t("Projekt bearbeiten", "Edit project", "Editar proyecto")}</h3>
      <label htmlFor={`${ids}-name`}>{t("Name", "Name", "Nombre")}</label>
      <input id={`${ids}-name`} value={name} maxLength={PROJECT_NAME_MAX} onChange={(e) => setName(e.target.value)} />
      <label htmlFor={`${ids}-description`}>{t("Beschreibung", "Description", "Descripción")}</label>
      <textarea
        id={`${ids}-description`}
        value={description}
        maxLength={PROJECT_DESCRIPTION_MAX}
        onChange={(e) => setDescription(e.target.value)}
      />
      <label htmlFor={`${ids}-color`}>{t("Farbe", "Colour", "Color")}</label>
      <select id={`${ids}-color`} value={color} onChange={(e) => setColor(e.target.value as ProjectColorKey)}>
        {(Object.keys(PROJECT_COLORS) as ProjectColorKey[]).map((key) => (
          <option key={key} value={key}>
            {t(...COLOR_LABELS[key])}
          </option>
        ))}
      </select>
      <div className="workspace-project-edit__actions">
        <button type="submit" disabled={model.busy}>
          {t("Speichern", "Save", "Guardar")}
        </button>
        <button type="button" disabled={model.busy} onClick={() => model.archiveProject(project, fields)}>
          {t("Archivieren", "Archive", "Archivar")}
        </button>
      </div>
    </form>
  );
}
