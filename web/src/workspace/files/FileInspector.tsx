import { useCallback } from "react";

import { useLocale } from "../../shared/locale";
import { memberDisplayName } from "../memberNames";
import { formatFileSize } from "./contentTypes";
import { FilePermissionsPanel } from "./FilePermissionsPanel";
import type { PermissionPage } from "./filePermissions";
import { FilePreviewPanel } from "./FilePreviewPanel";
import { previewLoader } from "./filePreviewLoader";
import { permissionsPath } from "./filesApi";
import type { FileAccess, FilePermission } from "./fileRecords";
import type { FilesArea, Inspector } from "./useFilesArea";

const MAX_COMMENT = 4_000;

export function FileInspector({ area, inspector, productWebOrigin }: { area: FilesArea; inspector: Inspector; productWebOrigin: string }) {
  const { t, locale, languageTag } = useLocale();
  const { file } = inspector;
  const draft = area.drafts[file.fileId] ?? "";
  const { workspaceId, membershipId, workspaceRequest, members } = area;
  const activeMembers = members.filter((member) => member.status === "active");

  const loadPermissions = useCallback(
    (cursor: string | null) =>
      workspaceRequest<PermissionPage>(
        "GET",
        `${permissionsPath(workspaceId, file.fileId)}?limit=100${cursor ? `&cursor=${encodeURIComponent(cursor)}` : ""}`,
      ),
    [workspaceRequest, workspaceId, file.fileId],
  );
  const grant = useCallback(
    (member: string, access: FileAccess, clientRequestId: string) =>
      workspaceRequest("PUT", `${permissionsPath(workspaceId, file.fileId)}/members/${encodeURIComponent(member)}`, {
        access,
        clientRequestId,
      }),
    [workspaceRequest, workspaceId, file.fileId],
  );
  const revoke = useCallback(
    (permission: FilePermission, clientRequestId: string) =>
      workspaceRequest(
        "DELETE",
        `${permissionsPath(workspaceId, file.fileId)}/members/${encodeURIComponent(permission.membershipId)}`,
        { expectedUpdatedAtUtc: permission.updatedAtUtc, clientRequestId },
      ),
    [workspaceRequest, workspaceId, file.fileId],
  );
  const load = useCallback(
    (signal: AbortSignal) => previewLoader(workspaceRequest, workspaceId, file, inspector.versions)(signal),
    [workspaceRequest, workspaceId, file, inspector.versions],
  );

  const authorName = (id: string) => {
    const index = members.findIndex((member) => member.membershipId === id);
    return index < 0 ? t("Workspace-Mitglied", "Workspace member", "Miembro del workspace") : memberDisplayName(members[index], index + 1);
  };
  const openShares = inspector.shares.filter((share) => !share.revokedAtUtc);

  return (
    <aside className="workspace-file-inspector" aria-label={file.name}>
      <h2>{file.name}</h2>
      <p className="muted">SHA-256 {file.sha256.slice(0, 20)}…</p>
      <FilePreviewPanel
        scopeKey={[workspaceId, membershipId, file.fileId, file.currentVersionNumber].join(":")}
        name={file.name}
        contentType={file.contentType}
        locale={locale}
        load={load}
      />
      <h3>{t("Versionen", "Versions", "Versiones")}</h3>
      <ul className="workspace-file-versions">
        {inspector.versions.map((version) => (
          <li key={version.versionId}>
            <button type="button" onClick={() => void area.download(file.fileId, version.versionId)}>
              v{version.versionNumber} · {formatFileSize(version.sizeBytes)}
            </button>
          </li>
        ))}
      </ul>
      {inspector.canManageSharing && (
        <>
          <FilePermissionsPanel
            key={`${workspaceId}:${membershipId}:${file.fileId}`}
            fileId={file.fileId}
            restricted={file.isRestricted}
            locale={locale}
            members={activeMembers.map((member, index) => ({ membershipId: member.membershipId, name: memberDisplayName(member, index + 1) }))}
            load={loadPermissions}
            grant={grant}
            revoke={revoke}
            changes={area.permissionChanges}
          />
          <section className="workspace-file-shares" aria-label={t("Externer Link", "External link", "Enlace externo")}>
            <h3>{t("Externer Link", "External link", "Enlace externo")}</h3>
            <p className="muted">
              {t(
                "Widerrufbar und sieben Tage gültig; nur verfügbar, wenn die Workspace-Richtlinie externe Freigaben erlaubt.",
                "Revocable and valid for seven days; available only when the workspace policy permits external sharing.",
                "Revocable y válido durante siete días; solo disponible si la política del workspace permite compartir externamente.",
              )}
            </p>
            <button type="button" disabled={area.busy} onClick={() => void area.createLink(productWebOrigin)}>
              {t("Link erstellen und kopieren", "Create and copy link", "Crear y copiar enlace")}
            </button>
            {inspector.externalLink !== "" && (
              <input readOnly value={inspector.externalLink} aria-label={t("Externer Link", "External link", "Enlace externo")} onFocus={(e) => e.target.select()} />
            )}
            <ul>
              {openShares.map((share) => (
                <li key={share.shareId}>
                  {t("Gültig bis", "Valid until", "Válido hasta")} {new Date(share.expiresAtUtc).toLocaleString(languageTag)}
                  <button type="button" disabled={area.busy} onClick={() => void area.revokeLink(share)}>
                    {t("Widerrufen", "Revoke", "Revocar")}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        </>
      )}
      <section className="workspace-file-comments" aria-label={t("Kommentare", "Comments", "Comentarios")}>
        <h3>{t("Kommentare", "Comments", "Comentarios")}</h3>
        <ul>
          {inspector.comments.map((comment) => (
            <li key={comment.commentId}>
              <strong>{authorName(comment.membershipId)}</strong> {comment.text}
            </li>
          ))}
        </ul>
        <form
          onSubmit={(event) => {
            event.preventDefault();
            area.addComment();
          }}
        >
          <textarea
            value={draft}
            maxLength={MAX_COMMENT}
            aria-label={t("Kommentar", "Comment", "Comentario")}
            onChange={(event) => area.setDraft(file.fileId, event.target.value)}
          />
          <button type="submit" disabled={draft.trim() === "" || area.commenting}>
            {t("Kommentieren", "Comment", "Comentar")}
          </button>
        </form>
      </section>
    </aside>
  );
}
