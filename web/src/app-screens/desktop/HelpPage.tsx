import { useId } from "react";

import { invokeCommand } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { PRODUCT_WEB_DOMAIN } from "../../shared/settings";
import { shownUpdateMessage } from "../updates/updateMessage";
import { useDesktopUpdate } from "../updates/updateStore";
import type { UpdateStatus } from "../updates/updateStore";

export type HelpUpdateChannel = "stable" | "rollback";
export type HelpUpdateMode = "automatic" | "notify";

export interface HelpUpdatePreferences {
  channel: HelpUpdateChannel;
  mode: HelpUpdateMode;
}

// What the page shows of the update store and the actions it offers.
export interface HelpUpdateView {
  version: string;
  status: UpdateStatus;
  message: string;
  availableVersion?: string;
  progress?: number;
  preferences: HelpUpdatePreferences;
  setPreferences: (preferences: HelpUpdatePreferences) => void;
  windowsStoreMigration: { available: boolean; storeUrl: string | null } | null;
  checkNow: (automatic?: boolean) => Promise<void>;
  install: () => Promise<void>;
  restart: () => Promise<void>;
}

export const SUPPORT_URL = `https://${PRODUCT_WEB_DOMAIN}/support`;

// The opener's refusal is not shown: the page stays as it was.
function openExternal(url: string) {
  invokeCommand("plugin:opener|open_url", { url }).catch(() => {});
}

const ignore = (run: () => Promise<void>) => () => {
  // The store reports its own failures through status and message.
  run().catch(() => {});
};

export function HelpPage() {
  const update: HelpUpdateView = useDesktopUpdate();
  return <HelpView update={update} />;
}

export function HelpView({ update }: { update: HelpUpdateView }) {
  const { t } = useLocale();
  const ids = useId();
  const { preferences, status } = update;
  const rollback = preferences.channel === "rollback";
  const migration = update.windowsStoreMigration;

  const chooseMode = (mode: HelpUpdateMode) => update.setPreferences({ channel: preferences.channel, mode });
  const chooseChannel = (channel: HelpUpdateChannel) =>
    update.setPreferences(channel === "rollback" ? { channel, mode: "notify" } : { channel, mode: preferences.mode });

  return (
    <section className="help-view" aria-labelledby={`${ids}-title`}>
      <header className="surface-header">
        <div>
          <h1 id={`${ids}-title`}>{t("Hilfe & Updates", "Help & updates", "Ayuda y actualizaciones")}</h1>
          <p className="muted">
            {t(
              "Version, Support und sichere Aktualisierungen für Tavelo Desktop.",
              "Version, support, and secure updates for Tavelo Desktop.",
              "Versión, soporte y actualizaciones seguras para Tavelo Desktop.",
            )}
          </p>
        </div>
      </header>

      <div className="help-grid">
        <article className="help-card" aria-labelledby={`${ids}-version`}>
          <h2 id={`${ids}-version`}>{`Tavelo Desktop ${update.version}`}</h2>
          <p className="muted">Signierte Anwendung · app.tavelo.desktop</p>
          <p className="update-status" data-status={status}>
            {shownUpdateMessage(update.message, t)}
          </p>
          {update.progress !== undefined ? (
            <progress
              max={100}
              value={update.progress}
              aria-label={t("Updatefortschritt", "Update progress", "Progreso de la actualización")}
            />
          ) : null}
          <div className="help-actions">
            <button
              type="button"
              className="secondary-button"
              disabled={status === "checking" || status === "downloading"}
              onClick={ignore(() => update.checkNow(false))}
            >
              {t("Nach Updates suchen", "Check for updates", "Buscar actualizaciones")}
            </button>
            {status === "available" ? (
              <button type="button" className="primary-button" onClick={ignore(update.install)}>
                {t(
                  `Version ${update.availableVersion ?? ""} installieren`,
                  `Install version ${update.availableVersion ?? ""}`,
                  `Instalar la versión ${update.availableVersion ?? ""}`,
                )}
              </button>
            ) : null}
            {status === "ready" ? (
              <button type="button" className="primary-button" onClick={ignore(update.restart)}>
                {t("Jetzt neu starten", "Restart now", "Reiniciar ahora")}
              </button>
            ) : null}
          </div>
        </article>

        <article className="help-card" aria-labelledby={`${ids}-behaviour`}>
          <h2 id={`${ids}-behaviour`}>{t("Updateverhalten", "Update behavior", "Comportamiento de actualización")}</h2>
          <fieldset className="help-options">
            <legend>Installation</legend>
            <label>
              <input
                type="radio"
                name="update-mode"
                value="automatic"
                checked={preferences.mode === "automatic"}
                disabled={rollback}
                onChange={() => chooseMode("automatic")}
              />
              {t(
                "Automatisch herunterladen und installieren",
                "Download and install automatically",
                "Descargar e instalar automáticamente",
              )}
              <span className="recommended-label">{t("Empfohlen", "Recommended", "Recomendado")}</span>
            </label>
            <label>
              <input
                type="radio"
                name="update-mode"
                value="notify"
                checked={preferences.mode === "notify"}
                onChange={() => chooseMode("notify")}
              />
              {t("Nur benachrichtigen", "Notify only", "Solo notificar")}
            </label>
          </fieldset>
          <fieldset className="help-options">
            <legend>{t("Releasekanal", "Release channel", "Canal de versiones")}</legend>
            <label>
              <input
                type="radio"
                name="update-channel"
                value="stable"
                checked={!rollback}
                onChange={() => chooseChannel("stable")}
              />
              Stable
            </label>
            <label>
              <input
                type="radio"
                name="update-channel"
                value="rollback"
                checked={rollback}
                onChange={() => chooseChannel("rollback")}
              />
              {t(
                "Rollback (signiertes Vorgänger-Release)",
                "Rollback (signed previous release)",
                "Rollback (versión anterior firmada)",
              )}
            </label>
          </fieldset>
          <p className="muted">
            {t(
              "Rollback wird nur angeboten, wenn der Kanal die exakt installierte Version als Ausgangspunkt freigibt.",
              "Rollback is offered only when the channel permits the exact installed version as its starting point.",
              "El rollback solo se ofrece cuando el canal admite como punto de partida la versión instalada exacta.",
            )}
          </p>
        </article>

        {migration?.available && migration.storeUrl ? (
          <article className="help-card" aria-labelledby={`${ids}-migration`}>
            <h2 id={`${ids}-migration`}>
              {t("Zu Windows Auto Update wechseln", "Switch to Windows Auto Update", "Cambiar a Windows Auto Update")}
            </h2>
            <p className="muted">
              {t(
                "Einmalige Migration zur Microsoft-Store-Version",
                "One-time migration to the Microsoft Store version",
                "Migración única a la versión de Microsoft Store",
              )}
            </p>
            <ol>
              <li>
                {t(
                  "Tavelo im Microsoft Store installieren.",
                  "Install Tavelo from the Microsoft Store.",
                  "Instala Tavelo desde Microsoft Store.",
                )}
              </li>
              <li>
                {t(
                  "Die Store-Version starten und die Anmeldung prüfen.",
                  "Start the Store version and verify sign-in.",
                  "Inicia la versión de Store y comprueba el inicio de sesión.",
                )}
              </li>
              <li>
                {t(
                  "Danach die bisherige „Tavelo Desktop“-Installation in Windows deinstallieren.",
                  "Then uninstall the previous “Tavelo Desktop” installation from Windows.",
                  "Después desinstala de Windows la instalación anterior de “Tavelo Desktop”.",
                )}
              </li>
            </ol>
            <p className="muted">
              {t(
                "Chats, Kontakte und Workspaces liegen im Tavelo-Konto. Lokale Entwürfe sollten vor der Migration gesendet werden.",
                "Chats, contacts, and workspaces are stored in the Tavelo account. Send local drafts before migrating.",
                "Los chats, contactos y workspaces se guardan en la cuenta de Tavelo. Envía los borradores locales antes de migrar.",
              )}
            </p>
            <div className="help-actions">
              <button type="button" className="primary-button" onClick={() => openExternal(migration.storeUrl!)}>
                {t("Microsoft Store öffnen", "Open Microsoft Store", "Abrir Microsoft Store")}
              </button>
            </div>
          </article>
        ) : null}

        <article className="help-card" aria-labelledby={`${ids}-support`}>
          <h2 id={`${ids}-support`}>Support</h2>
          <p className="muted">
            {t(
              "Bei Fragen oder Problemen hilft das Tavelo-Team weiter.",
              "The Tavelo team can help with questions or problems.",
              "El equipo de Tavelo te ayuda con preguntas o problemas.",
            )}
          </p>
          <div className="help-actions">
            <button type="button" className="secondary-button" onClick={() => openExternal(SUPPORT_URL)}>
              {t("Tavelo Support öffnen", "Open Tavelo Support", "Abrir soporte de Tavelo")}
            </button>
          </div>
        </article>
      </div>
    </section>
  );
}
