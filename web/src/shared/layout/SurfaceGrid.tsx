import { useEffect, useRef, useState } from "react";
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
  // False where the screen has a narrow navigation of its own.
  listButton?: boolean;
  // What the main pane shows (a conversation's or channel's id): when it changes, however it was
  // chosen (in the list, or through a dialog opened from it), the laid-over list goes, unless
  // focus is still in the list, whose filters and reloads may change it too.
  shown?: string;
}

// Marks a rail control that chooses what the main pane shows (a conversation, a channel, a
// folder): in a narrow window the laid-over list goes once one is chosen. Filters, reloads and
// "load more" leave it open, since the choice is still to come.
export const RAIL_CHOICE = { "data-rail-choice": "true" } as const;

const usePaneWidth = (layoutId: string, pane: PaneName) =>
  useStoredPaneWidth(paneWidthKey(layoutId, pane), PANE_RANGES[pane]);

// The rail, main and inspector panes of a personal screen, with widths the user drags. A narrow
// window hides the rail; the list button above the main pane lays it over the pane until a
// choice in it is made or Escape is pressed.
export function SurfaceGrid({ layoutId, rail, main, inspector, inspectorOpen = true, listButton = true, shown }: SurfaceGridProps) {
  const { t } = useLocale();
  const [railWidth, setRailWidth, resetRail] = usePaneWidth(layoutId, "rail");
  const [inspectorWidth, setInspectorWidth, resetInspector] = usePaneWidth(layoutId, "inspector");
  const showInspector = inspectorOpen && inspector !== undefined && inspector !== null;
  const [railOpen, setRailOpen] = useState(false);
  const railElement = useRef<HTMLElement>(null);
  const toggle = useRef<HTMLButtonElement>(null);
  const shownBefore = useRef(shown);
  useEffect(() => {
    if (shown === shownBefore.current) return;
    shownBefore.current = shown;
    // A change the list made while the user works in it (a filter, a reload) leaves it open.
    if (railElement.current?.contains(document.activeElement)) return;
    setRailOpen(false);
  }, [shown]);
  // Focus left inside the list that is no longer drawn goes back to the list button.
  useEffect(() => {
    if (railOpen) return;
    const rail = railElement.current;
    if (rail && rail.contains(document.activeElement)) toggle.current?.focus({ preventScroll: true });
  }, [railOpen]);
  const listLabel = railOpen
    ? t("Liste ausblenden", "Hide list", "Ocultar lista")
    : t("Liste einblenden", "Show list", "Mostrar lista");
  const style = {
    "--surface-rail-width": `${railWidth}px`,
    "--surface-inspector-width": `${inspectorWidth}px`,
  } as CSSProperties;

  return (
    <MainLandmark
      className="surface-grid"
      data-inspector={showInspector ? "true" : "false"}
      data-rail-open={railOpen ? "true" : "false"}
      style={style}
    >
      <aside
        ref={railElement}
        id={`${layoutId}-rail`}
        className="secondary-rail"
        aria-label={t("Bereichsnavigation", "Section navigation", "Navegación de la sección")}
        onClick={(event) => {
          if ((event.target as Element).closest("[data-rail-choice]")) setRailOpen(false);
        }}
        onKeyDown={(event) => {
          if (event.key === "Escape" && railOpen) {
            event.stopPropagation();
            setRailOpen(false);
          }
        }}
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
      {listButton ? (
        <button
          ref={toggle}
          type="button"
          className="surface-grid__rail-toggle"
          aria-expanded={railOpen}
          aria-controls={`${layoutId}-rail`}
          onClick={() => setRailOpen((open) => !open)}
        >
          {listLabel}
        </button>
      ) : null}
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
