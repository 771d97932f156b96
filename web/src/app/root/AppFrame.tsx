import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ReactNode } from "react";

import { MainLandmark } from "../../shared/layout/MainLandmark";
import { useLocale } from "../../shared/locale";
import type { Locale } from "../../shared/locale";
import type { SyncStatusLabel } from "../../shared/syncStatus";
import { IconButton } from "../../shared/ui/IconButton";
import { MAIN_CONTENT_ID, focusIsLost, focusMainContent } from "../../shared/ui/focusReturn";
import type { WorkspaceSummary } from "../../workspace/workspaceStore";
import { documentDensity, documentFocusMode, saveDensity, saveFocusMode } from "./appearance";
import type { Density, Theme } from "./appearance";
import { CommandPalette } from "./CommandPalette";
import type { PaletteCommand } from "./CommandPalette";
import { BrandMark, Icon } from "../../shared/ui/icons";
import { LiveSyncStatus, SyncStatusView } from "./SyncStatusIndicator";
import { dockSections } from "../../shared/navigation/sections";
import type { SectionId } from "../../shared/navigation/sections";

export interface AppFrameProps {
  section: SectionId;
  onSectionChange: (section: SectionId) => void;
  notificationCount: number;
  onNotificationsClick: () => void;
  // Set while the bell toggles a panel (personal mode), not when it leads to a screen.
  notificationsExpanded?: boolean;
  // Receives the place right after the bell where the notification panel is drawn, so that
  // the panel is the next Tab stop; null in focus mode, where the dock is hidden.
  onNotificationPanelHost?: (host: HTMLElement | null) => void;
  // A fixed label; without one the title bar follows the page's sync-status store.
  syncStatus?: SyncStatusLabel;
  theme: Theme;
  onToggleTheme: () => void;
  releaseNotice?: ReactNode;
  children?: ReactNode;
  workspaces: WorkspaceSummary[];
  workspaceCreationAllowed: boolean;
  activeWorkspace: WorkspaceSummary | null;
  workspacesLoading: boolean;
  onUsePersonal: () => void;
  onUseWorkspace: (workspace: WorkspaceSummary) => void;
  onCreateWorkspace: () => void;
}

const PERSONAL_CONTEXT = "personal";
const CREATE_WORKSPACE = "create-workspace";

// The language names are the languages' own, whatever the current language.
const LANGUAGES: { value: Locale; name: string }[] = [
  { value: "de", name: "Deutsch" },
  { value: "en", name: "English" },
  { value: "es", name: "Español" },
];

export function notificationBadgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? "99+" : String(count);
}

// Command or Control with the key, never with Alt.
function isShortcut(event: KeyboardEvent, key: string, shift: boolean): boolean {
  return (
    (event.metaKey || event.ctrlKey) &&
    !event.altKey &&
    (!shift || event.shiftKey) &&
    event.key.toLowerCase() === key
  );
}

export function AppFrame(props: AppFrameProps) {
  const {
    section,
    onSectionChange,
    notificationCount,
    onNotificationsClick,
    notificationsExpanded,
    onNotificationPanelHost,
    syncStatus,
    theme,
    onToggleTheme,
    releaseNotice,
    children,
    workspaces,
    workspaceCreationAllowed,
    activeWorkspace,
    workspacesLoading,
    onUsePersonal,
    onUseWorkspace,
    onCreateWorkspace,
  } = props;
  const { locale, setLocale, t } = useLocale();
  const [density, setDensityState] = useState<Density>(() => documentDensity());
  const [focusMode, setFocusModeState] = useState(() => documentFocusMode());
  const [paletteOpen, setPaletteOpen] = useState(false);
  const dock = useRef<HTMLElement>(null);

  const setDensity = useCallback((next: Density) => {
    setDensityState(next);
    saveDensity(next);
  }, []);
  const toggleDensity = useCallback(
    () => setDensity(density === "compact" ? "comfortable" : "compact"),
    [density, setDensity],
  );
  const setFocusMode = useCallback((next: boolean) => {
    setFocusModeState(next);
    saveFocusMode(next);
  }, []);
  const toggleFocusMode = useCallback(() => setFocusMode(!focusMode), [focusMode, setFocusMode]);

  // Signing in replaces the login screen: focus starts in the main content, not on the page.
  useEffect(() => {
    if (focusIsLost()) focusMainContent();
  }, []);

  const focusModeRef = useRef(focusMode);
  focusModeRef.current = focusMode;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isShortcut(event, "k", false)) {
        event.preventDefault();
        setPaletteOpen((open) => !open);
      } else if (isShortcut(event, "f", true)) {
        event.preventDefault();
        setFocusMode(!focusModeRef.current);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [setFocusMode]);

  const workspacesOffered = workspaces.length > 0 || workspaceCreationAllowed;
  const entries = useMemo(
    () => dockSections(activeWorkspace !== null, workspacesOffered),
    [activeWorkspace, workspacesOffered],
  );
  const activeWorkspaceId = activeWorkspace?.workspaceId ?? null;

  useEffect(() => {
    const item = dock.current?.querySelector<HTMLElement>('.dock-item[data-active="true"]');
    item?.scrollIntoView?.({ block: "nearest", inline: "nearest", behavior: "auto" });
  }, [activeWorkspaceId, section]);

  const commands = useMemo<PaletteCommand[]>(
    () => [
      ...entries.map((entry) => ({
        id: `navigate-${entry.id}`,
        label: t(...entry.label),
        description: t("Bereich öffnen", "Open section", "Abrir sección"),
        keywords: [entry.id],
        icon: <Icon name={entry.id} />,
        action: () => onSectionChange(entry.id),
      })),
      {
        id: "notifications",
        label: t("Benachrichtigungen", "Notifications", "Notificaciones"),
        description: t("Aktuelle Hinweise öffnen", "Open current alerts", "Abrir avisos actuales"),
        icon: <Icon name="notifications" />,
        action: onNotificationsClick,
      },
      {
        id: "toggle-theme",
        label:
          theme === "dark"
            ? t("Helles Design", "Light theme", "Tema claro")
            : t("Dunkles Design", "Dark theme", "Tema oscuro"),
        description: t("Erscheinungsbild wechseln", "Switch appearance", "Cambiar apariencia"),
        icon: <Icon name={theme === "dark" ? "themeLight" : "themeDark"} />,
        action: onToggleTheme,
      },
      {
        id: "toggle-density",
        label:
          density === "compact"
            ? t("Komfortable Dichte", "Comfortable density", "Densidad cómoda")
            : t("Kompakte Dichte", "Compact density", "Densidad compacta"),
        description: t("Abstände anpassen", "Adjust spacing", "Ajustar espaciado"),
        icon: <Icon name="density" />,
        action: toggleDensity,
      },
      {
        id: "toggle-focus",
        label: focusMode
          ? t("Fokusmodus beenden", "Exit focus mode", "Salir del modo concentración")
          : t("Fokusmodus", "Focus mode", "Modo concentración"),
        description: t("Navigation ein- oder ausblenden", "Show or hide navigation", "Mostrar u ocultar la navegación"),
        icon: <Icon name="focus" />,
        action: toggleFocusMode,
      },
    ],
    [entries, t, onSectionChange, onNotificationsClick, theme, onToggleTheme, density, toggleDensity, focusMode, toggleFocusMode],
  );

  const badge = notificationBadgeText(notificationCount);
  const notificationsLabel = t("Benachrichtigungen", "Notifications", "Notificaciones");
  // The count drawn on the bell is part of its name.
  const bellLabel = badge
    ? `${notificationsLabel}: ${badge} ${t("ungelesen", "unread", "sin leer")}`
    : notificationsLabel;

  return (
    <div className="app-frame" data-density={density} data-focus-mode={focusMode ? "true" : "false"}>
      <a className="skip-link" href={`#${MAIN_CONTENT_ID}`}>
        {t("Zum Hauptinhalt", "Skip to main content", "Ir al contenido principal")}
      </a>
      <header className="app-titlebar" data-tavelo-drag-region="">
        <div className="app-titlebar__brand">
          <BrandMark className="brand-mark brand-mark--small" />
          <span className="app-titlebar__word">Tavelo</span>
        </div>
        {workspacesOffered ? (
          <select
            className="context-switcher"
            aria-label={t("Tavelo Kontext", "Tavelo context", "Contexto de Tavelo")}
            value={activeWorkspaceId ?? PERSONAL_CONTEXT}
            disabled={workspacesLoading}
            onChange={(event) => {
              const value = event.target.value;
              if (value === PERSONAL_CONTEXT) onUsePersonal();
              else if (value === CREATE_WORKSPACE) onCreateWorkspace();
              else {
                const workspace = workspaces.find((entry) => entry.workspaceId === value);
                if (workspace) onUseWorkspace(workspace);
              }
            }}
          >
            <option value={PERSONAL_CONTEXT}>{t("Privat", "Personal", "Personal")}</option>
            {workspaces.map((workspace) => (
              <option key={workspace.workspaceId} value={workspace.workspaceId}>
                {workspace.name}
              </option>
            ))}
            {workspaceCreationAllowed ? (
              <option value={CREATE_WORKSPACE}>{t("Neuer Workspace …", "New workspace…", "Nuevo workspace…")}</option>
            ) : null}
          </select>
        ) : null}
        {syncStatus ? <SyncStatusView status={syncStatus} /> : <LiveSyncStatus />}
      </header>
      <div className="app-content-stack">
        {releaseNotice}
        <div className="app-body">
          <nav ref={dock} className="product-dock" aria-label={t("Hauptbereiche", "Main sections", "Secciones principales")}>
            <BrandMark className="brand-mark product-dock__brand" />
            {entries.map((entry) => {
              const active = entry.id === section;
              return (
                <button
                  key={entry.id}
                  type="button"
                  className="dock-item"
                  data-section={entry.id}
                  data-active={active ? "true" : "false"}
                  aria-pressed={active}
                  onClick={() => onSectionChange(entry.id)}
                >
                  <Icon name={entry.id} />
                  <span className="dock-item__label">{t(...entry.label)}</span>
                </button>
              );
            })}
            <div className="product-dock__utility">
              <IconButton
                label={t("Befehlspalette öffnen", "Open command palette", "Abrir paleta de comandos")}
                className="dock-utility dock-palette"
                aria-keyshortcuts="Control+K Meta+K"
                onClick={() => setPaletteOpen(true)}
              >
                <Icon name="palette" />
              </IconButton>
              <select
                className="language-select"
                aria-label={t("Sprache", "Language", "Idioma")}
                value={locale}
                onChange={(event) => setLocale(event.target.value as Locale)}
              >
                {LANGUAGES.map((language) => (
                  <option key={language.value} value={language.value}>
                    {language.name}
                  </option>
                ))}
              </select>
              <IconButton
                label={bellLabel}
                className="dock-utility notification-dock-button"
                aria-expanded={notificationsExpanded}
                onClick={onNotificationsClick}
              >
                <Icon name="notifications" />
                {badge ? (
                  <span className="notification-badge" aria-hidden="true">
                    {badge}
                  </span>
                ) : null}
              </IconButton>
              {onNotificationPanelHost && !focusMode ? (
                <div className="notification-panel-host" ref={onNotificationPanelHost} />
              ) : null}
              <IconButton
                label={
                  theme === "dark"
                    ? t("Helles Design aktivieren", "Use light theme", "Usar tema claro")
                    : t("Dunkles Design aktivieren", "Use dark theme", "Usar tema oscuro")
                }
                className="dock-utility theme-toggle"
                aria-pressed={theme === "dark"}
                onClick={onToggleTheme}
              >
                <Icon name={theme === "dark" ? "themeLight" : "themeDark"} />
              </IconButton>
              <IconButton
                label={
                  density === "compact"
                    ? t("Komfortable Dichte aktivieren", "Use comfortable density", "Usar densidad cómoda")
                    : t("Kompakte Dichte aktivieren", "Use compact density", "Usar densidad compacta")
                }
                className="dock-utility density-toggle"
                aria-pressed={density === "compact"}
                onClick={toggleDensity}
              >
                <Icon name="density" />
              </IconButton>
              <IconButton
                label={
                  focusMode
                    ? t("Fokusmodus beenden", "Exit focus mode", "Salir del modo concentración")
                    : t("Fokusmodus aktivieren", "Enable focus mode", "Activar modo concentración")
                }
                className="dock-utility focus-mode-toggle"
                aria-pressed={focusMode}
                aria-keyshortcuts="Control+Shift+F Meta+Shift+F"
                onClick={toggleFocusMode}
              >
                <Icon name="focus" />
              </IconButton>
              <IconButton
                label={t("Einstellungen", "Settings", "Ajustes")}
                className="dock-utility dock-settings"
                onClick={() => onSectionChange("account")}
              >
                <Icon name="settings" />
              </IconButton>
              <IconButton
                label={t("Hilfe", "Help", "Ayuda")}
                className="dock-utility dock-help"
                data-active={section === "help" ? "true" : "false"}
                aria-pressed={section === "help"}
                onClick={() => onSectionChange("help")}
              >
                <Icon name="help" />
              </IconButton>
            </div>
          </nav>
          {/* The window's one main landmark, whatever screen it holds: screens inside it draw
              theirs without the landmark. */}
          <MainLandmark
            className="app-main-content"
            id={MAIN_CONTENT_ID}
            tabIndex={-1}
            aria-label={t("Hauptinhalt", "Main content", "Contenido principal")}
          >
            {children}
          </MainLandmark>
        </div>
      </div>
      <CommandPalette
        open={paletteOpen}
        title={t("Befehlspalette", "Command palette", "Paleta de comandos")}
        placeholder={t("Aktion suchen …", "Search actions…", "Buscar acciones…")}
        emptyLabel={t("Keine passende Aktion", "No matching action", "Ninguna acción coincide")}
        closeLabel={t("Schließen", "Close", "Cerrar")}
        commands={commands}
        onClose={() => setPaletteOpen(false)}
      />
      {focusMode ? (
        <button type="button" className="secondary-button focus-mode-exit" onClick={() => setFocusMode(false)}>
          {t("Fokus beenden", "Exit focus", "Salir del modo concentración")}
        </button>
      ) : null}
    </div>
  );
}
