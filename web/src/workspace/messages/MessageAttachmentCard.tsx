import { useCallback, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { MediaElement, usePreviewUrl } from "../../shared/media/MediaElement";
import { openInBrowser } from "../files/fileDownload";
import { checkWorkspaceStorageUrl } from "../files/storageUrl";
import { useShownFailure } from "../useShownFailure";
import { useWorkspaces } from "../workspaceStore";
import type { WorkspaceAttachment } from "../workspaceStore";

export interface MessageAttachmentCardProps {
  attachment: WorkspaceAttachment;
  loadUrl: (fileId: string) => Promise<string>;
}

// A workspace file attached to a message: size, version, preview for pictures and videos,
// and a download that opens in the browser. Every address is checked before it is used.
export function MessageAttachmentCard({ attachment, loadUrl }: MessageAttachmentCardProps) {
  const { t } = useLocale();
  const { activeWorkspace } = useWorkspaces();
  const [error, setError] = useState("");
  const failureText = useShownFailure();
  const kind = attachment.previewKind === "image" || attachment.previewKind === "video" ? attachment.previewKind : null;
  const scope = [activeWorkspace?.workspaceId ?? "", attachment.fileId, attachment.versionNumber].join(":");
  const checkedUrl = useCallback(async () => checkWorkspaceStorageUrl(await loadUrl(attachment.fileId)), [loadUrl, attachment.fileId]);
  const preview = usePreviewUrl(scope, checkedUrl);
  const kilobytes = Math.max(1, Math.round(attachment.sizeBytes / 1000));
  const shown = preview.previewUrl !== "";

  const download = async () => {
    setError("");
    try {
      openInBrowser(await checkedUrl());
    } catch (failure) {
      setError(errorText(failure));
    }
  };

  return (
    <div className="workspace-message-attachment-card">
      <span aria-hidden="true">📄</span>
      <span className="workspace-message-attachment-card__name">{attachment.name}</span>
      <span className="muted">
        {kilobytes} KB · v{attachment.versionNumber}
      </span>
      {kind && (
        <button type="button" disabled={preview.loading} onClick={shown ? preview.close : preview.preview}>
          {shown ? t("Vorschau schließen", "Close preview", "Cerrar vista previa") : t("Vorschau", "Preview", "Vista previa")}
        </button>
      )}
      <button type="button" onClick={() => void download()}>
        {t("Herunterladen", "Download", "Descargar")}
      </button>
      {kind && shown && <MediaElement kind={kind} url={preview.previewUrl} alt={attachment.name} loading="lazy" className="workspace-message-attachment-card__media" />}
      {(error || preview.error) && (
        <p className="workspace-error" role="alert">
          {failureText(error || preview.error)}
        </p>
      )}
    </div>
  );
}
