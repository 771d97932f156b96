import { useCallback, useEffect, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import type { SingleFlightActions } from "../../shared/async/useSingleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";
import { useShownFailure } from "../useShownFailure";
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
  // The file area's changes for this file: the panel is rebuilt for every file, and a change
  // still on its way must stay refused when the user comes back to its file.
  changes?: SingleFlightActions;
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

// One clientRequestId per change, kept for its retries. A change that succeeded keeps its id
// until a reload has shown its result; the next change of the same key is a new one.
class ChangeIds {
  private readonly ids = new Map<string, { id: string; done: boolean }>();

  idFor(key: string): string {
    let entry = this.ids.get(key);
    if (!entry) {
      entry = { id: crypto.randomUUID(), done: false };
      this.ids.set(key, entry);
    }
    return entry.id;
  }

  succeeded(key: string) {
    const entry = this.ids.get(key);
    if (entry) entry.done = true;
  }

  reloaded() {
    for (const [key, entry] of this.ids) if (entry.done) this.ids.delete(key);
  }
}

// Additional per-member rights on one file; one operation at a time. Its "saved" status shows
// only once a reload after it has succeeded.
export function FilePermissionsPanel({ fileId, restricted, locale, members, load, grant, revoke, changes }: FilePermissionsPanelProps) {
  const say = (text: Text) => pick(locale, text);
  const [items, setItems] = useState<FilePermission[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const failureText = useShownFailure();
  const [status, setStatus] = useState("");
  const [member, setMember] = useState("");
  const [access, setAccess] = useState<FileAccess>("reader");
  const [changeIds] = useState(() => new ChangeIds());
  const scope = useTaskScope(fileId);
  const own = useSingleFlight(fileId);
  const actions = changes ?? own;

  const reload = useCallback(async (): Promise<boolean> => {
    setLoading(true);
    setError("");
    try {
      const result = await scope.run(() => loadAllPermissions(fileId, load), { lane: "load" });
      if (!result.current) return false;
      setItems(result.value);
      changeIds.reloaded();
      setLoading(false);
      return true;
    } catch (failure) {
      setError(failureText(failure));
      setLoading(false);
      return false;
    }
  }, [scope, fileId, load, changeIds, failureText]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const blocked = actions.busy || loading || error !== "";
  const change = (key: string, action: (id: string) => Promise<unknown>, done: Text) => {
    if (blocked) return;
    void actions.run("change", async (run) => {
      setStatus("");
      try {
        await action(changeIds.idFor(key));
      } catch (failure) {
        if (run.isCurrent()) setError(failureText(failure));
        return;
      }
      changeIds.succeeded(key);
      if (run.isCurrent() && (await reload())) setStatus(say(done));
    });
  };

  const nameOf = (membershipId: string) => members.find((m) => m.membershipId === membershipId)?.name ?? say(T.former);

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
                  change(`remove:${item.membershipId}:${item.updatedAtUtc}`, (id) => revoke(item, id), T.removed)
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
          onClick={() => change(`grant:${member}:${access}`, (id) => grant(member, access, id), T.saved)}
        >
          {say(T.grant)}
        </button>
      </div>
    </section>
  );
}
