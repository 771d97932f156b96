import { useCallback, useEffect, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import type { Locale } from "../../shared/locale";
import { pick } from "../localeText";
import type { Text } from "../localeText";
import { ACCESS_LEVELS, loadAllPermissions } from "./filePermissions";
import type { PermissionPage } from "./filePermissions";
import type { FileAccess, FilePermission } from "./fileRecords";

export interface FilePermissionsPanelProps {
  fileId: string;
  restricted: boolean;
  locale: Locale;
  members: { membershipId: string; name: string }[];
  load: (cursor: string | null) => Promise<PermissionPage>;
  grant: (membershipId: string, access: FileAccess, clientRequestId: string) => Promise<unknown>;
  revoke: (permission: FilePermission, clientRequestId: string) => Promise<unknown>;
}

const ACCESS_LABELS: Record<FileAccess, Text> = {
  reader: ["Lesen", "Read", "Leer"],
  contributor: ["Bearbeiten", "Edit", "Editar"],
  manager: ["Verwalten", "Manage", "Administrar"],
};
const T = {
  restricted: [
    "Zugriff haben freigegebene Mitglieder, der Ersteller sowie Workspace-Administratoren und Eigentümer.",
    "Shared members, the creator, workspace administrators and owners have access.",
    "Tienen acceso los miembros compartidos, el creador y los administradores y propietarios del workspace.",
  ],
  open: [
    "Alle Workspace-Mitglieder können diese Datei lesen. Hier verwaltest du zusätzliche Rechte.",
    "All workspace members can read this file. Manage additional permissions here.",
    "Todos los miembros del workspace pueden leer este archivo. Gestiona aquí permisos adicionales.",
  ],
  none: ["Keine zusätzlichen Freigaben.", "No additional permissions.", "Sin permisos adicionales."],
  loading: ["Freigaben werden geladen …", "Loading permissions…", "Cargando permisos…"],
  failed: ["Freigaben konnten nicht aktualisiert werden.", "Could not update permissions.", "No se pudieron actualizar los permisos."],
  details: ["Fehlerdetails", "Error details", "Detalles del error"],
  reload: ["Erneut laden", "Reload", "Volver a cargar"],
  saved: ["Freigabe gespeichert.", "Permission saved.", "Permiso guardado."],
  removed: ["Zusätzliche Freigabe entfernt.", "Additional permission removed.", "Permiso adicional eliminado."],
  former: ["Ehemaliges Mitglied", "Former member", "Antiguo miembro"],
  title: ["Freigaben", "Permissions", "Permisos"],
  member: ["Mitglied", "Member", "Miembro"],
  access: ["Zugriff", "Access", "Acceso"],
  grant: ["Freigeben", "Share", "Compartir"],
  remove: ["Entfernen", "Remove", "Quitar"],
} as const;

// Additional per-member rights on one file; one operation at a time, each retried with its own
// request id until a reload after it succeeded.
export function FilePermissionsPanel({ fileId, restricted, locale, members, load, grant, revoke }: FilePermissionsPanelProps) {
  const say = (text: Text) => pick(locale, text);
  const [items, setItems] = useState<FilePermission[]>([]);
  const [loading, setLoading] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [status, setStatus] = useState("");
  const [member, setMember] = useState("");
  const [access, setAccess] = useState<FileAccess>("reader");
  const requestIds = useRef(new Map<string, string>());
  const loads = useRef(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    const run = ++loads.current;
    setLoading(true);
    setError("");
    try {
      const all = await loadAllPermissions(fileId, load);
      if (mounted.current && run === loads.current) setItems(all);
    } catch (failure) {
      if (mounted.current && run === loads.current) setError(errorText(failure));
    } finally {
      if (mounted.current && run === loads.current) setLoading(false);
    }
  }, [fileId, load]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const run = async (key: string, action: (id: string) => Promise<unknown>, done: Text) => {
    if (busy || loading || error !== "") return;
    let id = requestIds.current.get(key);
    if (!id) {
      id = crypto.randomUUID();
      requestIds.current.set(key, id);
    }
    setBusy(true);
    setStatus("");
    try {
      await action(id);
      await reload();
      requestIds.current.delete(key);
      if (mounted.current) setStatus(say(done));
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const nameOf = (membershipId: string) => members.find((m) => m.membershipId === membershipId)?.name ?? say(T.former);
  const blocked = busy || loading || error !== "";

  return (
    <section className="workspace-file-permissions" aria-label={say(T.title)}>
      <h3>{say(T.title)}</h3>
      <p className="muted">{say(restricted ? T.restricted : T.open)}</p>
      {error !== "" && (
        <div className="workspace-error" role="alert">
          <p>{say(T.failed)}</p>
          <details>
            <summary>{say(T.details)}</summary>
            {error}
          </details>
          <button type="button" onClick={() => void reload()}>{say(T.reload)}</button>
        </div>
      )}
      {status !== "" && <p role="status">{status}</p>}
      {loading ? (
        <p role="status">{say(T.loading)}</p>
      ) : items.length === 0 ? (
        <p className="muted">{say(T.none)}</p>
      ) : (
        <ul className="workspace-file-permissions__list">
          {items.map((item) => (
            <li key={item.membershipId}>
              <span>{nameOf(item.membershipId)}</span> · <span>{say(ACCESS_LABELS[item.access])}</span>
              <button
                type="button"
                disabled={blocked}
                onClick={() =>
                  void run(`remove:${item.membershipId}:${item.updatedAtUtc}`, (id) => revoke(item, id), T.removed)
                }
              >
                {say(T.remove)}
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="workspace-file-permissions__grant">
        <label>
          {say(T.member)}
          <select value={member} onChange={(event) => setMember(event.target.value)}>
            <option value="" />
            {members.map((m) => (
              <option key={m.membershipId} value={m.membershipId}>{m.name}</option>
            ))}
          </select>
        </label>
        <label>
          {say(T.access)}
          <select value={access} onChange={(event) => setAccess(event.target.value as FileAccess)}>
            {ACCESS_LEVELS.map((level) => (
              <option key={level} value={level}>{say(ACCESS_LABELS[level])}</option>
            ))}
          </select>
        </label>
        <button
          type="button"
          disabled={blocked || member === ""}
          onClick={() => void run(`grant:${member}:${access}`, (id) => grant(member, access, id), T.saved)}
        >
          {say(T.grant)}
        </button>
      </div>
    </section>
  );
}
