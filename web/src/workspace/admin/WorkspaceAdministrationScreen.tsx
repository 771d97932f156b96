import { useEffect, useId, useState } from "react";

import { invokeCommand } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { PRODUCT_WEB_DOMAIN } from "../../shared/settings";
import { AccessSection } from "./AccessSection";
import { AuditSection, SessionsSection } from "./GovernanceLists";
import { InvitationSection, takeInviteTeam } from "./InvitationSection";
import { MembersSection } from "./MembersSection";
import { PolicySection } from "./PolicySection";
import { ScimSection } from "./ScimSection";
import { useAdministration } from "./useAdministration";
import type { AdministrationModel } from "./useAdministration";
import { webAdministrationLink } from "./webAdminLink";

const NAME_MIN = 2;
const NAME_MAX = 100;

export function WorkspaceAdministrationScreen() {
  const model = useAdministration();
  const { store } = model;
  // Read once when the screen is created, and removed at once.
  const [preselectedTeamId] = useState(takeInviteTeam);
  if (!store.activeWorkspace || !store.bootstrap) return null;
  return <AdministrationView key={model.workspaceId} model={model} preselectedTeamId={preselectedTeamId} />;
}

function AdministrationView({ model, preselectedTeamId }: { model: AdministrationModel; preselectedTeamId: string | null }) {
  const { t } = useLocale();
  const { rights, error, success } = model;
  return (
    <div className="workspace-admin">
      {error || success ? (
        <div className="workspace-admin-messages">
          {error ? (
            <p className="workspace-error workspace-admin-message" role="alert">
              {error}
            </p>
          ) : null}
          {success ? (
            <p className="workspace-admin-message workspace-admin-message--success" role="status">
              {success}
            </p>
          ) : null}
        </div>
      ) : null}
      <WorkspaceSection model={model} />
      <MembersSection model={model} />
      {rights.invite ? <InvitationSection model={model} preselectedTeamId={preselectedTeamId} /> : null}
      {rights.manage ? <AccessSection model={model} /> : null}
      {rights.manage ? <PolicySection model={model} /> : null}
      {rights.manage ? <SessionsSection model={model} /> : null}
      {rights.manage ? <AuditSection model={model} /> : null}
      {rights.owner ? <ScimSection model={model} /> : null}
      {!rights.owner ? (
        <section className="workspace-admin-section">
          <button
            type="button"
            className="danger-button"
            disabled={model.busy}
            onClick={() => {
              if (!window.confirm(t("Workspace wirklich verlassen?", "Really leave the workspace?", "¿Salir del workspace?"))) return;
              void model.run(
                () => model.api.leave(),
                t("Workspace wurde verlassen.", "Workspace left.", "Has salido del workspace."),
                model.reloadActive,
              );
            }}
          >
            {t("Workspace verlassen", "Leave workspace", "Salir del workspace")}
          </button>
        </section>
      ) : null}
    </div>
  );
}

function WorkspaceSection({ model }: { model: AdministrationModel }) {
  const { t } = useLocale();
  const ids = useId();
  const { store, rights, busy, run, api } = model;
  const workspaceName = store.activeWorkspace?.name ?? "";
  const [name, setName] = useState(workspaceName);
  // The field follows the workspace's name.
  useEffect(() => setName(workspaceName), [workspaceName]);
  const trimmed = name.trim();
  const canRename = trimmed.length >= NAME_MIN && trimmed.length <= NAME_MAX && trimmed !== workspaceName.trim();

  const openWebAdministration = () => {
    void run(
      async () => invokeCommand("plugin:opener|open_url", { url: webAdministrationLink(model.workspaceId) }),
      t("Die Workspace-Administration wurde im Browser geöffnet.", "Workspace administration opened in the browser.", "La administración del workspace se abrió en el navegador."),
    );
  };
  const webLabel = t(
    `Workspace-Administration auf ${PRODUCT_WEB_DOMAIN} öffnen`,
    `Open workspace administration on ${PRODUCT_WEB_DOMAIN}`,
    `Abrir la administración del workspace en ${PRODUCT_WEB_DOMAIN}`,
  );

  return (
    <section className="workspace-admin-section workspace-admin-workspace">
      {rights.owner ? (
        <form
          className="workspace-admin-rename"
          onSubmit={(event) => {
            event.preventDefault();
            if (canRename) void run(() => api.rename(name), t("Workspace wurde umbenannt.", "Workspace renamed.", "Workspace renombrado."), model.reloadActive);
          }}
        >
          <label htmlFor={`${ids}-name`}>{t("Workspace-Name", "Workspace name", "Nombre del workspace")}</label>
          <input id={`${ids}-name`} value={name} minLength={NAME_MIN} maxLength={NAME_MAX} onChange={(e) => setName(e.target.value)} />
          <button type="submit" disabled={busy || !canRename}>
            {t("Umbenennen", "Rename", "Renombrar")}
          </button>
        </form>
      ) : (
        <h2>{workspaceName}</h2>
      )}
      {rights.manage ? (
        // The name is what the button reads; where it leads is its description.
        <button type="button" title={webLabel} disabled={busy} onClick={openWebAdministration}>
          {t("Team-Admin", "Team admin", "Administración del equipo")}
        </button>
      ) : null}
    </section>
  );
}
