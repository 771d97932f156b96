import { useLocale } from "../../shared/locale";
import { WORKSPACE_AREAS } from "./workspaceAreas";
import type { WorkspaceAreaId } from "./workspaceAreas";

// What an area shows while its screen is not part of this build.
export function AreaEmptyState({ area }: { area: WorkspaceAreaId }) {
  const { t } = useLocale();
  return (
    <section className="app-empty-state workspace-area-empty" data-area={area}>
      <h2 className="app-empty-state__title">{t(...WORKSPACE_AREAS[area].title)}</h2>
      <p className="muted">
        {t(
          "Dieser Bereich ist in dieser Version noch nicht verfügbar.",
          "This section is not available in this version yet.",
          "Esta sección aún no está disponible en esta versión.",
        )}
      </p>
    </section>
  );
}
