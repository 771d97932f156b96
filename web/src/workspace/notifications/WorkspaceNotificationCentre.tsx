import { useCallback, useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import type { ScopedRun } from "../../shared/async/taskScope";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText } from "../../shared/bridge";
import { parseDeepLink } from "../../shared/navigation/parseDeepLink";
import { readNotificationPermission } from "../../shared/desktop/notificationPermission";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import { localiseNotificationTitle } from "./notificationTitles";
import { mergeNotifications } from "./notificationRecords";
import type { InboxPage, NotificationPreference, WorkspaceNotificationItem } from "./notificationRecords";
import { dispatchNotificationsChanged } from "./notificationsChanged";
import { QuietHoursEditor } from "./QuietHoursEditor";
import type { QuietHours } from "./quietHours";

export const REFRESH_MS = 30_000;
export const DESKTOP_NOT_PERMITTED =
  "Desktop-Mitteilungen sind im Betriebssystem nicht erlaubt. Prüfe die Mitteilungseinstellungen für Tavelo.";

type Switch = "pushEnabled" | "emailEnabled" | "desktopEnabled" | "mentionsOnly";
const PAUSES = [30, 60, 240, 1440];

export interface WorkspaceNotificationCentreProps {
  onNavigate: (request: NavigationRequest) => void;
}

// The member's notification inbox and delivery settings in the active workspace.
export function WorkspaceNotificationCentre({ onNavigate }: WorkspaceNotificationCentreProps) {
  const { t, languageTag } = useLocale();
  const { native } = useDesktopAuth();
  const { activeWorkspace, workspaceRequest } = useWorkspaces();
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const base = `${workspacePath(workspaceId)}/notifications`;

  const [items, setItems] = useState<WorkspaceNotificationItem[]>([]);
  const [nextCursor, setNextCursor] = useState<string | null>(null);
  const [unreadCount, setUnreadCount] = useState(0);
  const [pages, setPages] = useState(1);
  const [preference, setPreference] = useState<NotificationPreference | null>(null);
  const [error, setError] = useState("");
  const [loading, setLoading] = useState(true);
  const [unreadOnly, setUnreadOnly] = useState(false);

  // Reads, the latest only; a write makes a read begun before it stale. Saves, marking and
  // paging run once at a time each; the screen closing ends them all.
  const scope = useTaskScope(workspaceId);
  const actions = useSingleFlight(workspaceId);
  const { isBusy } = actions;
  const busy = isBusy("save") || isBusy("mark-all");
  const pagesRef = useRef(pages);
  pagesRef.current = pages;
  const quietSave = useRef<{ body: string; id: string } | null>(null);

  const pagePath = useCallback(
    (cursor: string | null) => `${base}?limit=50${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`,
    [base],
  );

  // Skipped while a save runs, or an older page is on its way: either would be undone by it.
  const read = useCallback(async () => {
    if (!workspaceId || isBusy("save") || isBusy("older")) return;
    const run = scope.begin({ lane: "read" });
    try {
      const [first, pref] = await Promise.all([
        workspaceRequest<InboxPage>("GET", pagePath(null)),
        workspaceRequest<NotificationPreference>("GET", `${base}/preference`),
      ]);
      const lists = [first.items ?? []];
      let last = first;
      for (let page = 1; page < pagesRef.current && last.nextCursor; page += 1) {
        if (!run.isCurrent()) return;
        last = await workspaceRequest<InboxPage>("GET", pagePath(last.nextCursor));
        lists.push(last.items ?? []);
      }
      if (!run.isCurrent()) return;
      setItems(mergeNotifications(lists));
      setUnreadCount(first.unreadCount ?? 0);
      setNextCursor(last.nextCursor ?? null);
      setPreference(pref);
      setError("");
    } catch (failure) {
      if (run.isCurrent()) setError(errorText(failure));
    } finally {
      if (run.isCurrent()) setLoading(false);
      run.finish();
    }
  }, [workspaceId, base, pagePath, workspaceRequest, scope, isBusy]);

  useEffect(() => {
    void read();
    const timer = setInterval(() => void read(), REFRESH_MS);
    return () => clearInterval(timer);
  }, [read]);

  const loadOlder = () => {
    const cursor = nextCursor;
    if (!cursor) return;
    void actions.run("older", async (run) => {
      // A read begun earlier would replace the list without this page.
      scope.supersede("read");
      try {
        const page = await workspaceRequest<InboxPage>("GET", pagePath(cursor));
        if (!run.isCurrent()) return;
        setItems((list) => mergeNotifications([list, page.items ?? []]));
        setNextCursor(page.nextCursor ?? null);
        setUnreadCount(page.unreadCount ?? 0);
        setPages((count) => count + 1);
      } catch (failure) {
        if (run.isCurrent()) setError(errorText(failure));
      }
    });
  };

  const openItem = (item: WorkspaceNotificationItem) =>
    actions.run(`open:${item.notificationId}`, async (run) => {
      try {
        if (!item.readAtUtc) {
          await workspaceRequest("PUT", `${base}/${encodeURIComponent(item.notificationId)}/read`, { clientRequestId: crypto.randomUUID() });
        }
        dispatchNotificationsChanged(workspaceId);
        if (!run.isCurrent()) return;
        void read();
        const request = parseDeepLink(item.deepLink);
        if (request) onNavigate(request);
      } catch (failure) {
        if (run.isCurrent()) setError(errorText(failure));
      }
    });

  const markAll = () =>
    actions.run("mark-all", async (run) => {
      try {
        await workspaceRequest("POST", `${base}/read-all`, { clientRequestId: crypto.randomUUID() });
        dispatchNotificationsChanged(workspaceId);
      } catch (failure) {
        if (run.isCurrent()) setError(errorText(failure));
        return;
      }
      if (run.isCurrent()) await read();
    });

  // Part of a save: reads that started before it, or run while it does, never overwrite its result.
  const persist = async (run: ScopedRun, method: string, path: string, body: unknown): Promise<boolean> => {
    scope.supersede("read");
    try {
      const updated = await workspaceRequest<NotificationPreference>(method, path, body);
      if (run.isCurrent()) {
        setPreference(updated);
        setError("");
      }
      dispatchNotificationsChanged(workspaceId);
      return true;
    } catch (failure) {
      if (run.isCurrent()) setError(errorText(failure));
      return false;
    } finally {
      scope.supersede("read");
    }
  };

  const preferenceBody = (current: NotificationPreference, patch: Partial<NotificationPreference>) => ({
    ...current,
    ...patch,
    expectedVersion: current.version,
    clientRequestId: crypto.randomUUID(),
  });

  const savePreference = (patch: Partial<NotificationPreference>) => {
    const current = preference;
    if (!current) return;
    void actions.run("save", (run) => persist(run, "PUT", `${base}/preference`, preferenceBody(current, patch)));
  };

  const toggle = (field: Switch, on: boolean) => {
    const current = preference;
    if (!current) return;
    void actions.run("save", async (run) => {
      if (field === "desktopEnabled" && on && !current.desktopEnabled) {
        let status = "";
        try {
          status = await readNotificationPermission(native, false);
          if (status !== "granted") status = await readNotificationPermission(native, true);
        } catch {
          status = "";
        }
        if (status !== "granted") {
          if (run.isCurrent()) setError(DESKTOP_NOT_PERMITTED);
          return;
        }
      }
      await persist(run, "PUT", `${base}/preference`, preferenceBody(current, { [field]: on }));
    });
  };

  const saveQuietHours = (quietHours: QuietHours | null) => {
    const current = preference;
    if (!current) return;
    void actions.run("save", async (run) => {
      const body = JSON.stringify({ quietHours, expectedVersion: current.version });
      if (quietSave.current?.body !== body) quietSave.current = { body, id: crypto.randomUUID() };
      const clientRequestId = quietSave.current.id;
      const saved = await persist(run, "PUT", `${base}/quiet-hours`, { quietHours, expectedVersion: current.version, clientRequestId });
      if (saved) quietSave.current = null;
    });
  };

  const mutedUntil = preference?.mutedUntilUtc ? Date.parse(preference.mutedUntilUtc) : NaN;
  const muteActive = Number.isFinite(mutedUntil) && mutedUntil > Date.now();
  const onMute = (value: string) => {
    if (value === "active") return;
    const minutes = Number(value);
    void savePreference({ mutedUntilUtc: value === "off" ? null : new Date(Date.now() + minutes * 60_000).toISOString() });
  };

  const shown = unreadOnly ? items.filter((item) => !item.readAtUtc) : items;
  const switches: [Switch, string][] = [
    ["pushEnabled", "Push"],
    ["emailEnabled", t("E-Mail", "Email", "Correo")],
    ["desktopEnabled", t("Desktop", "Desktop", "Escritorio")],
    ["mentionsOnly", t("Nur Erwähnungen", "Mentions only", "Solo menciones")],
  ];

  return (
    <div className="workspace-notification-centre">
      <section className="workspace-notification-inbox" aria-label={t("Benachrichtigungen", "Notifications", "Notificaciones")}>
        <header>
          <h1>{t("Benachrichtigungen", "Notifications", "Notificaciones")}</h1>
          <label>
            <input type="checkbox" checked={unreadOnly} onChange={(event) => setUnreadOnly(event.target.checked)} />
            {t("Nur ungelesene", "Unread only", "Solo no leídas")}
          </label>
          <button type="button" disabled={busy || loading || unreadCount === 0} onClick={() => void markAll()}>
            {t("Alle als gelesen markieren", "Mark all as read", "Marcar todo como leído")}
          </button>
        </header>
        {error !== "" && (
          <p className="workspace-notification-error" role="alert">
            {readableFailure(error, t)}
          </p>
        )}
        {loading ? (
          <p role="status">{t("Aktivität wird geladen …", "Loading activity…", "Cargando actividad…")}</p>
        ) : shown.length === 0 && error === "" ? (
          <div className="workspace-empty">
            <h2>
              {unreadOnly && unreadCount === 0
                ? t("Alles gelesen", "All caught up", "Todo leído")
                : pages > 1
                  ? t("Keine Treffer auf dieser Seite", "No matches on this page", "Sin resultados en esta página")
                  : t("Noch keine Aktivität", "No activity yet", "Aún no hay actividad")}
            </h2>
            <p>{t("Neue Benachrichtigungen erscheinen hier.", "New notifications will appear here.", "Las nuevas notificaciones aparecerán aquí.")}</p>
          </div>
        ) : (
          <ul className="workspace-notification-list">
            {shown.map((item) => (
              <li key={item.notificationId}>
                <button
                  type="button"
                  className="workspace-notification-row"
                  data-unread={item.readAtUtc ? undefined : "true"}
                  onClick={() => void openItem(item)}
                >
                  <strong>{localiseNotificationTitle(item, languageTag)}</strong>
                  <span>{item.body}</span>
                  <time dateTime={item.createdAtUtc}>{new Date(item.createdAtUtc).toLocaleString(languageTag)}</time>
                  <span>{item.readAtUtc ? t("gelesen", "read", "leída") : t("neu", "new", "nueva")}</span>
                </button>
              </li>
            ))}
          </ul>
        )}
        {nextCursor && (
          <button type="button" disabled={isBusy("older")} onClick={loadOlder}>
            {t("Ältere Benachrichtigungen laden", "Load older notifications", "Cargar notificaciones anteriores")}
          </button>
        )}
      </section>
      {preference && (
        <section className="workspace-notification-settings" aria-label={t("Zustellung", "Delivery", "Entrega")}>
          <h2>{t("Zustellung", "Delivery", "Entrega")}</h2>
          {switches.map(([field, label]) => (
            <label key={field}>
              <input
                type="checkbox"
                checked={preference[field] === true}
                disabled={busy}
                onChange={(event) => toggle(field, event.target.checked)}
              />
              {label}
            </label>
          ))}
          <label>
            {t("Nicht stören", "Do not disturb", "No molestar")}
            <select value={muteActive ? "active" : "off"} disabled={busy} onChange={(event) => onMute(event.target.value)}>
              <option value="off">{t("Aus", "Off", "Desactivado")}</option>
              {muteActive && (
                <option value="active">
                  {t("Bis", "Until", "Hasta")}{" "}
                  {new Date(mutedUntil).toLocaleTimeString(languageTag, { hour: "2-digit", minute: "2-digit" })}
                </option>
              )}
              {PAUSES.map((minutes) => (
                <option key={minutes} value={String(minutes)}>
                  {minutes < 60 ? `${minutes} min` : `${minutes / 60} h`}
                </option>
              ))}
            </select>
          </label>
          <QuietHoursEditor key={preference.version} value={preference.quietHours} busy={busy} onSave={saveQuietHours} />
        </section>
      )}
    </div>
  );
}
