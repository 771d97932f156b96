import { useCallback, useEffect, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { parseDeepLink } from "../../shared/navigation/parseDeepLink";
import { readNotificationPermission } from "../../shared/desktop/notificationPermission";
import { useLocale } from "../../shared/locale";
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
  const [busy, setBusy] = useState(false);
  const [loading, setLoading] = useState(true);
  const [unreadOnly, setUnreadOnly] = useState(false);

  const open = useRef(true);
  const saving = useRef(false);
  const reads = useRef(0);
  const pagesRef = useRef(pages);
  pagesRef.current = pages;
  const quietSave = useRef<{ body: string; id: string } | null>(null);

  const pagePath = useCallback(
    (cursor: string | null) => `${base}?limit=50${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`,
    [base],
  );

  const read = useCallback(async () => {
    if (saving.current || !workspaceId) return;
    const run = ++reads.current;
    const current = () => open.current && run === reads.current;
    try {
      const [first, pref] = await Promise.all([
        workspaceRequest<InboxPage>("GET", pagePath(null)),
        workspaceRequest<NotificationPreference>("GET", `${base}/preference`),
      ]);
      const lists = [first.items ?? []];
      let last = first;
      for (let page = 1; page < pagesRef.current && last.nextCursor; page += 1) {
        if (!current()) return;
        last = await workspaceRequest<InboxPage>("GET", pagePath(last.nextCursor));
        lists.push(last.items ?? []);
      }
      if (!current()) return;
      setItems(mergeNotifications(lists));
      setUnreadCount(first.unreadCount ?? 0);
      setNextCursor(last.nextCursor ?? null);
      setPreference(pref);
      setError("");
    } catch (failure) {
      if (current()) setError(errorText(failure));
    } finally {
      if (current()) setLoading(false);
    }
  }, [workspaceId, base, pagePath, workspaceRequest]);

  useEffect(() => {
    open.current = true;
    void read();
    const timer = setInterval(() => void read(), REFRESH_MS);
    return () => {
      open.current = false;
      clearInterval(timer);
    };
  }, [read]);

  const loadOlder = async () => {
    if (!nextCursor) return;
    try {
      const page = await workspaceRequest<InboxPage>("GET", pagePath(nextCursor));
      if (!open.current) return;
      setItems((list) => mergeNotifications([list, page.items ?? []]));
      setNextCursor(page.nextCursor ?? null);
      setUnreadCount(page.unreadCount ?? 0);
      setPages((count) => count + 1);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const openItem = async (item: WorkspaceNotificationItem) => {
    try {
      if (!item.readAtUtc) {
        await workspaceRequest("PUT", `${base}/${encodeURIComponent(item.notificationId)}/read`, { clientRequestId: crypto.randomUUID() });
      }
      dispatchNotificationsChanged(workspaceId);
      void read();
      const request = parseDeepLink(item.deepLink);
      if (request) onNavigate(request);
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  const markAll = async () => {
    setBusy(true);
    try {
      await workspaceRequest("POST", `${base}/read-all`, { clientRequestId: crypto.randomUUID() });
      dispatchNotificationsChanged(workspaceId);
      await read();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  // One save at a time; reads that started before it never overwrite its result.
  const save = async (method: string, path: string, body: unknown): Promise<boolean> => {
    if (saving.current) return false;
    saving.current = true;
    reads.current += 1;
    setBusy(true);
    try {
      const updated = await workspaceRequest<NotificationPreference>(method, path, body);
      if (open.current) {
        setPreference(updated);
        setError("");
      }
      dispatchNotificationsChanged(workspaceId);
      return true;
    } catch (failure) {
      if (open.current) setError(errorText(failure));
      return false;
    } finally {
      reads.current += 1;
      saving.current = false;
      if (open.current) setBusy(false);
    }
  };

  const savePreference = (patch: Partial<NotificationPreference>) => {
    if (!preference) return Promise.resolve(false);
    return save("PUT", `${base}/preference`, {
      ...preference,
      ...patch,
      expectedVersion: preference.version,
      clientRequestId: crypto.randomUUID(),
    });
  };

  const toggle = async (field: Switch, on: boolean) => {
    if (!preference || saving.current) return;
    if (field === "desktopEnabled" && on && !preference.desktopEnabled) {
      let status = "";
      try {
        status = await readNotificationPermission(native, false);
        if (status !== "granted") status = await readNotificationPermission(native, true);
      } catch {
        status = "";
      }
      if (status !== "granted") {
        setError(DESKTOP_NOT_PERMITTED);
        return;
      }
    }
    await savePreference({ [field]: on });
  };

  const saveQuietHours = async (quietHours: QuietHours | null) => {
    if (!preference || saving.current) return;
    const body = JSON.stringify({ quietHours, expectedVersion: preference.version });
    if (quietSave.current?.body !== body) quietSave.current = { body, id: crypto.randomUUID() };
    const clientRequestId = quietSave.current.id;
    const saved = await save("PUT", `${base}/quiet-hours`, { quietHours, expectedVersion: preference.version, clientRequestId });
    if (saved) quietSave.current = null;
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
            {error}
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
          <button type="button" onClick={() => void loadOlder()}>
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
                onChange={(event) => void toggle(field, event.target.checked)}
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
          <QuietHoursEditor key={preference.version} value={preference.quietHours} busy={busy} onSave={(value) => void saveQuietHours(value)} />
        </section>
      )}
    </div>
  );
}
