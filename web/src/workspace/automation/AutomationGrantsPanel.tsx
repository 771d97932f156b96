// Lets the member give local tools time-limited access to the active workspace. The grant
// lives on the native side; this panel starts it, shows it and ends it.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { FormEvent } from "react";

import { SingleFlight } from "../../shared/async/singleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText, invokeCommand, nativeBridge } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { useWorkspaces } from "../workspaceStore";
import {
  AUTOMATION_CAPABILITIES,
  capabilityLabel,
  DEFAULT_CAPABILITIES,
  DEFAULT_DURATION_MINUTES,
  DISABLED_GRANT,
  GRANT_DURATIONS,
  normaliseGrantStatus,
  toggleCapability,
} from "./automationGrants";
import type { GrantConfig, GrantStatus } from "./automationGrants";

export const STATUS_POLL_MS = 15_000;
const CHANGE = "grant-change";
const STATUS_LANE = "status";
// One enable or revoke at a time for the whole page.
const grantChanges = new SingleFlight();

// A fresh panel per workspace and membership, so no state of the previous one carries over.
export function AutomationPanel() {
  const { activeWorkspace, bootstrap } = useWorkspaces();
  const key = `${activeWorkspace?.workspaceId ?? ""}|${bootstrap?.currentMembership?.membershipId ?? ""}`;
  return <AutomationPanelBody key={key} />;
}

function AutomationPanelBody() {
  const { t, languageTag } = useLocale();
  const { activeWorkspace } = useWorkspaces();
  const inShell = nativeBridge() !== null;

  const [status, setStatus] = useState<GrantStatus>(DISABLED_GRANT);
  const [chosen, setChosen] = useState<string[]>(() => [...DEFAULT_CAPABILITIES]);
  const [duration, setDuration] = useState(DEFAULT_DURATION_MINUTES);
  const [error, setError] = useState("");
  // The grant is the page's, not the panel's: an enable begun by a panel that a workspace
  // switch replaced still runs, and this panel waits for it like for its own.
  const busy = useSyncExternalStore(grantChanges.subscribe, () => grantChanges.isBusy(CHANGE));
  // Reads and this panel's own change share a lane: a change voids the reads that run, and
  // only the latest read applies.
  const scope = useTaskScope(null);
  const changedHere = useRef(false);

  const readStatus = useCallback(async () => {
    if (grantChanges.isBusy(CHANGE)) return;
    try {
      const read = await scope.run(() => invokeCommand("tavelo_automation_status"), { lane: STATUS_LANE });
      if (!read.current) return;
      setStatus(normaliseGrantStatus(read.value));
      setError("");
    } catch (failure) {
      setError(errorText(failure));
    }
  }, [scope]);

  useEffect(() => {
    if (!inShell) return undefined;
    void readStatus();
    const timer = setInterval(() => void readStatus(), STATUS_POLL_MS);
    return () => clearInterval(timer);
  }, [inShell, readStatus]);

  // A change another panel began has ended: what it did is known only to the native side.
  const waited = useRef(busy);
  useEffect(() => {
    if (busy) {
      waited.current = true;
      return;
    }
    if (!waited.current) return;
    waited.current = false;
    if (changedHere.current) changedHere.current = false;
    else void readStatus();
  }, [busy, readStatus]);

  // Runs one enable or revoke; running reads are voided so they cannot overwrite its outcome.
  const change = (run: () => Promise<GrantStatus>) => {
    void grantChanges.start(CHANGE, async () => {
      changedHere.current = true;
      const own = scope.begin({ lane: STATUS_LANE });
      setError("");
      try {
        const next = await run();
        if (own.isCurrent()) setStatus(next);
      } catch (failure) {
        if (own.isCurrent()) setError(errorText(failure));
      } finally {
        own.finish();
      }
    });
  };

  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const canSubmit = inShell && workspaceId !== "" && chosen.length > 0 && !busy;

  const enable = (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    const config: GrantConfig = { workspaceId, capabilities: chosen, durationMinutes: duration };
    void change(async () => normaliseGrantStatus(await invokeCommand("tavelo_automation_enable", { config })));
  };

  const revoke = () =>
    void change(async () => {
      await invokeCommand("tavelo_automation_revoke");
      return DISABLED_GRANT;
    });

  const labelOf = (capability: string) => {
    const label = capabilityLabel(capability);
    return label ? t(...label) : capability;
  };

  return (
    <details className="workspace-automation">
      <summary className="workspace-automation__summary">
        <span className="workspace-automation__title">
          {t("CLI und Codex verbinden", "Connect CLI and Codex", "Conectar CLI y Codex")}
        </span>
        <span className={`workspace-automation__state${status.enabled ? " workspace-automation__state--active" : ""}`}>
          {status.enabled
            ? t("Freigabe aktiv", "Access active", "Acceso activo")
            : t("Nicht verbunden", "Not connected", "No conectado")}
        </span>
      </summary>
      <div className="workspace-automation__body">
        <p className="muted">
          {t(
            "Gib lokalen Werkzeugen zeitlich begrenzten Zugriff auf diesen Workspace. Deine Workspace-Berechtigungen gelten weiterhin.",
            "Give local tools time-limited access to this workspace. Your workspace permissions still apply.",
            "Da a las herramientas locales acceso limitado en el tiempo a este workspace. Tus permisos del workspace siguen aplicándose.",
          )}
        </p>
        {!inShell && (
          <p className="workspace-automation__notice">
            {t(
              "Diese Verbindung ist in der installierten Tavelo Desktop-App verfügbar.",
              "This connection is available in the installed Tavelo Desktop app.",
              "Esta conexión está disponible en la app Tavelo Desktop instalada.",
            )}
          </p>
        )}
        {error && (
          <p className="workspace-automation-error" role="alert">
            {readableFailure(error, t)}
          </p>
        )}
        {status.enabled ? (
          <div className="workspace-automation__grant">
            <dl className="workspace-automation__facts">
              <dt>{t("Workspace", "Workspace", "Workspace")}</dt>
              <dd>
                {status.workspaceId === activeWorkspace?.workspaceId ? activeWorkspace.name : status.workspaceId}
              </dd>
              <dt>{t("Freigegeben bis", "Access until", "Acceso hasta")}</dt>
              <dd>
                {status.expiresAtUnix === null
                  ? "—"
                  : new Date(status.expiresAtUnix * 1000).toLocaleString(languageTag)}
              </dd>
            </dl>
            <ul className="workspace-automation__capabilities">
              {status.capabilities.map((capability) => (
                <li key={capability}>{labelOf(capability)}</li>
              ))}
            </ul>
            <button type="button" className="danger-button" disabled={busy} onClick={revoke}>
              {t("Zugriff beenden", "Revoke access", "Revocar acceso")}
            </button>
          </div>
        ) : (
          <form className="workspace-automation__form" onSubmit={enable}>
            <fieldset className="workspace-automation__choices" disabled={!inShell || busy}>
              <legend>{t("Erlaubte Funktionen", "Allowed capabilities", "Funciones permitidas")}</legend>
              {AUTOMATION_CAPABILITIES.map(({ capability, label }) => (
                <label key={capability} className="workspace-automation__choice">
                  <input
                    type="checkbox"
                    checked={chosen.includes(capability)}
                    onChange={(event) => setChosen((list) => toggleCapability(list, capability, event.target.checked))}
                  />
                  {t(...label)}
                </label>
              ))}
            </fieldset>
            <label className="workspace-automation__duration">
              {t("Gültig für", "Valid for", "Válido durante")}
              <select
                value={duration}
                disabled={!inShell || busy}
                onChange={(event) => setDuration(Number(event.target.value))}
              >
                {GRANT_DURATIONS.map(({ minutes, label }) => (
                  <option key={minutes} value={minutes}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <button type="submit" className="primary-button" disabled={!canSubmit}>
              {busy
                ? t("Verbinden …", "Connecting…", "Conectando…")
                : t("Lokalen Zugriff freigeben", "Allow local access", "Permitir acceso local")}
            </button>
          </form>
        )}
        <p className="workspace-automation__hint muted">
          {t("Nach der Freigabe prüft", "After granting access, run", "Tras conceder el acceso, ejecuta")}{" "}
          <code>tavelo --json doctor</code>{" "}
          {t("die Verbindung.", "to check the connection.", "para comprobar la conexión.")}
        </p>
      </div>
    </details>
  );
}
