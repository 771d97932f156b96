import { invokeCommand } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { useDesktopUpdate } from "./updateStore";

const ICONS = {
  download: "M12 4v11m-4.5-4.5L12 15l4.5-4.5M5 19h14",
  restart: "M19 12a7 7 0 1 1-2.05-4.95M19 4v4h-4",
  store: "M4 8h16l-1.5 11h-13zm4 0V6a4 4 0 0 1 8 0v2",
};

function NoticeIcon({ name }: { name: keyof typeof ICONS }) {
  return (
    <svg
      className="desktop-release-notice__icon"
      viewBox="0 0 24 24"
      width="22"
      height="22"
      aria-hidden="true"
      focusable="false"
    >
      <path
        d={ICONS[name]}
        fill="none"
        stroke="currentColor"
        strokeWidth="1.8"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

// The bar above the content while an update waits for the user or is being installed.
export function ReleaseNotice() {
  const { t } = useLocale();
  const { status, availableVersion, message, progress, windowsStoreMigration, install, restart } = useDesktopUpdate();
  const version = availableVersion ?? "";

  if (status === "available" || status === "downloading" || status === "ready") {
    const title =
      status === "ready"
        ? "Tavelo ist aktualisiert"
        : status === "downloading"
          ? `Update ${version} wird installiert`
          : `Update ${version} ist verfügbar`;
    return (
      <div className="desktop-release-notice" data-kind="update" role="status" aria-live="polite">
        <NoticeIcon name={status === "ready" ? "restart" : "download"} />
        <div className="desktop-release-notice__text">
          <strong className="desktop-release-notice__title">{title}</strong>
          <span className="desktop-release-notice__message">{message}</span>
          {status === "downloading" && progress !== undefined ? (
            <progress
              className="desktop-release-notice__progress"
              max={100}
              value={progress}
              aria-label={t("Updatefortschritt", "Update progress", "Progreso de la actualización")}
            />
          ) : null}
        </div>
        <div className="desktop-release-notice__action">
          {status === "available" ? (
            <button type="button" className="secondary-button" onClick={() => void install()}>
              Jetzt installieren
            </button>
          ) : null}
          {status === "ready" ? (
            <button type="button" className="primary-button" onClick={() => void restart()}>
              Neu starten
            </button>
          ) : null}
        </div>
      </div>
    );
  }

  const storeUrl = windowsStoreMigration?.available ? windowsStoreMigration.storeUrl : null;
  if (storeUrl) {
    return (
      <div className="desktop-release-notice" data-kind="migration" role="status" aria-live="polite">
        <NoticeIcon name="store" />
        <div className="desktop-release-notice__text">
          <strong className="desktop-release-notice__title">Automatische Windows-Updates aktivieren</strong>
          <span className="desktop-release-notice__message">
            Einmal zur Microsoft-Store-Version wechseln; Chats und Kontodaten bleiben serverseitig erhalten.
          </span>
        </div>
        <div className="desktop-release-notice__action">
          <button
            type="button"
            className="primary-button"
            onClick={() => void invokeCommand("plugin:opener|open_url", { url: storeUrl }).catch(() => {})}
          >
            Migration starten
          </button>
        </div>
      </div>
    );
  }

  return null;
}
