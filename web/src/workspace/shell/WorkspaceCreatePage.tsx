// Shown in the activity area while no workspace is active and the user may create one.
import { useState } from "react";
import type { FormEvent } from "react";

import { useLocale } from "../../shared/locale";
import { useWorkspaces } from "../workspaceStore";
import { shownFailure } from "../workspaceFailures";
import { MainLandmark } from "../../shared/layout/MainLandmark";

const NAME_MIN = 2;
const NAME_MAX = 100;

export function WorkspaceCreatePage() {
  const { t } = useLocale();
  const { create, loading, error } = useWorkspaces();
  const [name, setName] = useState("");
  const trimmed = name.trim();

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (loading || trimmed.length < NAME_MIN) return;
    // The store shows the failure as its error.
    create(trimmed).catch(() => {});
  };

  return (
    <MainLandmark className="workspace-create-page">
      <form className="workspace-create-page__form" onSubmit={submit}>
        <p className="eyebrow">Tavelo Workspace</p>
        <h1>{t("Workspace erstellen", "Create workspace", "Crear workspace")}</h1>
        <p className="muted">
          {t(
            "Ein gemeinsamer Ort für die Chats, Dateien und Meetings deines Teams.",
            "A shared place for your team's chats, files and meetings.",
            "Un lugar compartido para los chats, archivos y reuniones de tu equipo.",
          )}
        </p>
        <label htmlFor="workspace-create-name">{t("Workspace-Name", "Workspace name", "Nombre del workspace")}</label>
        <input
          id="workspace-create-name"
          value={name}
          minLength={NAME_MIN}
          maxLength={NAME_MAX}
          disabled={loading}
          autoFocus
          onChange={(event) => setName(event.target.value)}
        />
        <p className="muted workspace-create-page__hint">
          {t(
            "Wähle einen Namen, den dein Team wiedererkennt. Du kannst ihn später ändern.",
            "Choose a name your team will recognize. You can change it later.",
            "Elige un nombre que tu equipo reconozca. Puedes cambiarlo más tarde.",
          )}
        </p>
        {error ? (
          <p className="workspace-error" role="alert">
            {shownFailure(error, t)}
          </p>
        ) : null}
        <button type="submit" className="primary-button" disabled={loading || trimmed.length < NAME_MIN}>
          {loading ? t("Wird erstellt …", "Creating…", "Creando…") : t("Workspace erstellen", "Create workspace", "Crear workspace")}
        </button>
        <p className="muted workspace-create-page__note">
          {t(
            "Deine privaten Chats bleiben privat. Mitglieder haben nur Zugriff auf Inhalte dieses Workspace.",
            "Your personal chats stay private. Members can only access content in this workspace.",
            "Tus chats privados siguen siendo privados. Los miembros solo acceden al contenido de este workspace.",
          )}
        </p>
      </form>
    </MainLandmark>
  );
}
