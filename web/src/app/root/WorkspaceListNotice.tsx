import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { useWorkspaces } from "../../workspace/workspaceStore";

// A bar across the content area while the workspace list cannot be read: the switcher keeps
// the workspaces the last good read brought, or shows none after a failed first read.
export function WorkspaceListNotice() {
  const { t } = useLocale();
  const { listError } = useWorkspaces();
  if (listError === "") return null;
  return (
    <p className="workspace-list-notice" role="alert">
      <strong>{t("Die Workspaces konnten nicht geladen werden.", "The workspaces could not be loaded.", "No se pudieron cargar los workspaces.")}</strong>{" "}
      {readableFailure(listError, t)}
    </p>
  );
}
