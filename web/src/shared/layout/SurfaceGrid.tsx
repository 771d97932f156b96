import type { CSSProperties, ReactNode } from "react";

import { useLocale } from "../locale";
import { PaneResizeHandle } from "./PaneResizeHandle";
import { PANE_RANGES, paneWidthKey } from "./paneWidth";
import type { PaneName } from "./paneWidth";
import { useStoredPaneWidth } from "./useStoredPaneWidth";
import { MainLandmark } from "./MainLandmark";

export interface SurfaceGridProps {
  layoutId: string;
  rail: ReactNode;
  main: ReactNode;
  inspector?: ReactNode;
  inspectorOpen?: boolean;
}

const usePaneWidth = (layoutId: string, pane: PaneName) =>
  useStoredPaneWidth(paneWidthKey(layoutId, pane), PANE_RANGES[pane]);

// The rail, main and inspector panes of a personal screen, with widths the user drags.
export function SurfaceGrid({ layoutId, rail, main, inspector, inspectorOpen = true }: SurfaceGridProps) {
  const { t } = useLocale();
  const [railWidth, setRailWidth, resetRail] = usePaneWidth(layoutId, "rail");
  const [inspectorWidth, setInspectorWidth, resetInspector] = usePaneWidth(layoutId, "inspector");
  const showInspector = inspectorOpen && inspector !== undefined && inspector !== null;
  const style = {
    "--surface-rail-width": `${railWidth}px`,
    "--surface-inspector-width": `${inspectorWidth}px`,
  } as CSSProperties;

  return (
    <MainLandmark className="surface-grid" data-inspector={showInspector ? "true" : "false"} style={style}>
      <aside
        className="secondary-rail"
        aria-label={t("Bereichsnavigation", "Section navigation", "Navegación de la sección")}
      >
        {rail}
      </aside>
      <PaneResizeHandle
        className="pane-resize-handle--rail"
        label={t("Navigation anpassen", "Resize navigation", "Ajustar navegación")}
        width={railWidth}
        minimum={PANE_RANGES.rail.minimum}
        maximum={PANE_RANGES.rail.maximum}
        direction={1}
        onChange={setRailWidth}
        onReset={resetRail}
      />
      <section className="surface-main">{main}</section>
      {showInspector ? (
        <>
          <PaneResizeHandle
            className="pane-resize-handle--inspector"
            label={t("Informationen anpassen", "Resize information", "Ajustar información")}
            width={inspectorWidth}
            minimum={PANE_RANGES.inspector.minimum}
            maximum={PANE_RANGES.inspector.maximum}
            direction={-1}
            onChange={setInspectorWidth}
            onReset={resetInspector}
          />
          <aside className="context-inspector" aria-label="Details">
            {inspector}
          </aside>
        </>
      ) : null}
    </MainLandmark>
  );
}
