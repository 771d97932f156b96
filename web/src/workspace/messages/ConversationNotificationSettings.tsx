import { useEffect, useRef, useState } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { dispatchNotificationsChanged } from "../notifications/notificationsChanged";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import { ModalDialog } from "./ModalDialog";

type Mode = "inherit" | "allMessages" | "mentionsOnly" | "muted";
type Pause = "keep" | "off" | "30" | "60" | "480" | "1440";

interface ConversationPreference {
  mode: Mode;
  mutedUntilUtc: string | null;
  version: number;
}

const MODES: [Mode, [string, string, string], [string, string, string]][] = [
  ["inherit", ["Workspace-Einstellung", "Workspace default", "Ajuste del workspace"], ["Übernimmt deinen allgemeinen Nachrichtenfilter.", "Use your general message filter.", "Usa tu filtro general de mensajes."]],
  ["allMessages", ["Alle Nachrichten", "All messages", "Todos los mensajes"], ["Jede neue Nachricht aus diesem Gespräch.", "Every new message in this conversation.", "Cada mensaje nuevo de esta conversación."]],
  ["mentionsOnly", ["Erwähnungen und wichtige Updates", "Mentions and important updates", "Menciones y novedades importantes"], ["Erwähnungen sowie Meeting- und Aufnahme-Updates.", "Mentions, meeting and recording updates.", "Menciones y novedades de reuniones y grabaciones."]],
  ["muted", ["Stumm", "Muted", "Silenciado"], ["Keine Benachrichtigungen aus diesem Gespräch.", "No notifications from this conversation.", "Sin notificaciones de esta conversación."]],
];

export interface ConversationNotificationSettingsProps {
  conversationId: string;
  displayName: string;
}

// The member's notification mode for one channel or conversation.
export function ConversationNotificationSettings({ conversationId, displayName }: ConversationNotificationSettingsProps) {
  const { t, languageTag } = useLocale();
  const { activeWorkspace, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const path = `${workspacePath(workspaceId)}/notifications/conversations/${encodeURIComponent(conversationId)}/preference`;
  const [open, setOpen] = useState(false);
  const [loaded, setLoaded] = useState<ConversationPreference | null>(null);
  const [mode, setMode] = useState<Mode>("inherit");
  const [pause, setPause] = useState<Pause>("keep");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const pending = useRef<{ fingerprint: string; body: Record<string, unknown> } | null>(null);
  const cancelled = useRef(false);
  const trigger = useRef<HTMLButtonElement | null>(null);
  // Only the latest opening's read applies: one closed meanwhile, or opened again, answers late.
  const scope = useTaskScope([workspaceId, conversationId]);

  useEffect(() => {
    cancelled.current = false;
    return () => {
      cancelled.current = true;
    };
  }, []);

  const load = async () => {
    setLoaded(null);
    setError("");
    try {
      const read = await scope.run(() => workspaceRequest<ConversationPreference>("GET", path), { lane: "load" });
      if (!read.current) return;
      const preference = read.value;
      setLoaded(preference);
      setMode(preference.mode);
      setPause("keep");
      pending.current = null;
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const close = () => {
    if (busy) return;
    scope.supersede("load");
    setOpen(false);
    trigger.current?.focus();
  };

  const save = async () => {
    if (!loaded || !workspaceId || busy) return;
    const fingerprint = `${mode}|${pause}|${loaded.version}`;
    if (pending.current?.fingerprint !== fingerprint) {
      const until = loaded.mutedUntilUtc ? Date.parse(loaded.mutedUntilUtc) : NaN;
      const mutedUntilUtc =
        pause === "keep"
          ? Number.isFinite(until) && until > Date.now()
            ? loaded.mutedUntilUtc
            : null
          : pause === "off"
            ? null
            : new Date(Date.now() + Number(pause) * 60_000).toISOString();
      pending.current = {
        fingerprint,
        body: { mode, mutedUntilUtc, expectedVersion: loaded.version, clientRequestId: crypto.randomUUID() },
      };
    }
    setBusy(true);
    setError("");
    try {
      await workspaceRequest("PUT", path, pending.current.body);
      dispatchNotificationsChanged(workspaceId);
      pending.current = null;
      if (!cancelled.current) setOpen(false);
    } catch (failure) {
      if (!cancelled.current) setError(errorText(failure));
    } finally {
      if (!cancelled.current) setBusy(false);
    }
  };

  const until = loaded?.mutedUntilUtc ? Date.parse(loaded.mutedUntilUtc) : NaN;
  const pausing = Number.isFinite(until) && until > Date.now();

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className="workspace-conversation-notification-trigger"
        title={t("Benachrichtigungen", "Notifications", "Notificaciones")}
        aria-label={t("Benachrichtigungen für dieses Gespräch", "Notifications for this conversation", "Notificaciones de esta conversación")}
        onClick={() => {
          setOpen(true);
          void load();
        }}
      >
        🔔
      </button>
      {open && (
        <ModalDialog className="workspace-channel-settings workspace-conversation-notifications" title={t("Benachrichtigungen", "Notifications", "Notificaciones")} onEscape={close}>
          <h2>{displayName}</h2>
          <p className="muted">
            {t(
              "Nur für dich. Nicht stören und deaktivierte Versandwege gelten weiterhin.",
              "Only for you. Do not disturb and disabled delivery methods still apply.",
              "Solo para ti. No molestar y los canales desactivados siguen aplicándose.",
            )}
          </p>
          {error !== "" && (
            <div className="workspace-error" role="alert">
              {readableFailure(error, t)}
              <button type="button" onClick={() => void load()}>
                {t("Aktuelle Einstellungen laden", "Load current settings", "Cargar ajustes actuales")}
              </button>
            </div>
          )}
          {!loaded ? (
            error === "" && <p role="status">{t("Einstellungen werden geladen …", "Loading settings…", "Cargando ajustes…")}</p>
          ) : (
            <>
              <fieldset>
                <legend>{t("Nachrichtenfilter", "Message filter", "Filtro de mensajes")}</legend>
                {MODES.map(([value, label, explanation]) => (
                  <label key={value}>
                    <input type="radio" name={`mode-${conversationId}`} checked={mode === value} onChange={() => setMode(value)} />
                    {t(...label)} <span className="muted">{t(...explanation)}</span>
                  </label>
                ))}
              </fieldset>
              <label>
                {t("Vorübergehend pausieren", "Pause temporarily", "Pausar temporalmente")}
                <select value={pause} onChange={(event) => setPause(event.target.value as Pause)}>
                  <option value="keep">
                    {pausing
                      ? `${t("Bis", "Until", "Hasta")} ${new Date(until).toLocaleString(languageTag)}`
                      : t("Keine Pause", "No pause", "Sin pausa")}
                  </option>
                  <option value="off">{t("Pause aufheben", "Resume notifications", "Reanudar notificaciones")}</option>
                  <option value="30">30 min</option>
                  <option value="60">1 h</option>
                  <option value="480">8 h</option>
                  <option value="1440">24 h</option>
                </select>
              </label>
            </>
          )}
          <footer>
            <button type="button" disabled={busy} onClick={close}>
              {t("Abbrechen", "Cancel", "Cancelar")}
            </button>
            <button type="button" className="primary" disabled={busy || !loaded} onClick={() => void save()}>
              {busy ? t("Bitte warten …", "Please wait…", "Espera…") : t("Speichern", "Save", "Guardar")}
            </button>
          </footer>
        </ModalDialog>
      )}
    </>
  );
}
