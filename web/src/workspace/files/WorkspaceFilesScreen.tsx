import { useEffect, useState } from "react";

import { useLocale } from "../../shared/locale";
import { keepingFocus } from "../../shared/ui/focusReturn";
import { PRODUCT_WEB_ORIGIN } from "../../shared/settings";
import { useDesktopAuth } from "../../shared/session/DesktopAuthProvider";
import { DocumentsConnectorScreen } from "../../shared/documents/DocumentsConnectorScreen";
import { formatFileSize } from "./contentTypes";
import { FileInspector } from "./FileInspector";
import { useFilesArea } from "./useFilesArea";

export interface WorkspaceFilesScreenProps {
  highlightedFileId?: string;
}

// The files area of the active workspace: folders, versioned files, uploads and the quarantine.
export function WorkspaceFilesScreen({ highlightedFileId }: WorkspaceFilesScreenProps) {
  const { t } = useLocale();
  const { native } = useDesktopAuth();
  const area = useFilesArea(native);
  const [folderName, setFolderName] = useState("");
  const [folderRestricted, setFolderRestricted] = useState(false);
  const [uploadRestricted, setUploadRestricted] = useState(false);
  const [documentsOpen, setDocumentsOpen] = useState(false);
  const { openFileById } = area;

  useEffect(() => {
    if (highlightedFileId) void openFileById(highlightedFileId);
  }, [highlightedFileId, openFileById]);

  if (documentsOpen) {
    return (
      <DocumentsConnectorScreen
        onClose={() => {
          setDocumentsOpen(false);
          void area.readLibrary();
        }}
      />
    );
  }

  const { busy, path, folders, files } = area;
  const empty = !area.loadingFolder && area.error === "" && folders.length === 0 && files.length === 0;

  // The native prompt and file dialog take focus, and the buttons wait while the step runs:
  // focus comes back to the button that started it.
  const promptRename = (file: (typeof files)[number], button: HTMLElement) =>
    void keepingFocus(button, () => {
      const answer = window.prompt(t("Neuer Dateiname", "New file name", "Nuevo nombre de archivo"), file.name);
      if (answer === null || answer.trim() === "" || answer.trim() === file.name) return undefined;
      return area.rename(file, answer.trim());
    });

  return (
    <div className="workspace-files">
      <section className="workspace-files__main" aria-label={t("Dateien", "Files", "Archivos")}>
        <header className="workspace-files__header">
          <h1>{t("Dateien", "Files", "Archivos")}</h1>
          <div className="workspace-files__actions">
            <button type="button" disabled={busy || path.length === 0} onClick={() => void area.loadFolder(path.slice(0, -1))}>
              {t("Zurück", "Back", "Atrás")}
            </button>
            <button type="button" disabled={busy} onClick={() => void area.loadFolder(path)}>
              {t("Dateiliste aktualisieren", "Refresh file list", "Actualizar lista de archivos")}
            </button>
            <label>
              <input type="checkbox" checked={uploadRestricted} onChange={(e) => setUploadRestricted(e.target.checked)} />
              {t("Eingeschränkt", "Restricted", "Restringido")}
            </label>
            <button type="button" className="primary" disabled={busy} onClick={(event) => void keepingFocus(event.currentTarget, () => area.addFiles(uploadRestricted))}>
              {t("Dateien hinzufügen", "Add files", "Añadir archivos")}
            </button>
          </div>
        </header>
        <p className="workspace-files__path">/ {path.map((folder) => folder.name).join(" / ")}</p>
        {area.progress !== "" && (
          <p role="status" className="workspace-files__progress">
            {area.progress} — {t("Dateiverwaltung wird aktualisiert …", "Updating file management…", "Actualizando la gestión de archivos…")}
          </p>
        )}
        {area.error !== "" && (
          <p className="workspace-error" role="alert">
            {area.error}
          </p>
        )}
        <form
          className="workspace-files__new-folder"
          onSubmit={(event) => {
            event.preventDefault();
            if (folderName.trim() === "") return;
            void area.createFolder(folderName, folderRestricted).then((created) => {
              if (!created) return;
              setFolderName("");
              setFolderRestricted(false);
            });
          }}
        >
          <input
            value={folderName}
            maxLength={255}
            placeholder={t("Neuer Ordner", "New folder", "Nueva carpeta")}
            aria-label={t("Neuer Ordner", "New folder", "Nueva carpeta")}
            onChange={(event) => setFolderName(event.target.value)}
          />
          <label>
            <input type="checkbox" checked={folderRestricted} onChange={(e) => setFolderRestricted(e.target.checked)} />
            {t("Eingeschränkt", "Restricted", "Restringido")}
          </label>
          <button type="submit" disabled={busy || folderName.trim() === ""}>
            {t("Ordner anlegen", "Create folder", "Crear carpeta")}
          </button>
        </form>
        {native && (
          <div className="workspace-files__documents">
            <strong>Team-Dokumente</strong>{" "}
            {area.library
              ? `${t("Verknüpft", "Linked", "Vinculado")}: ${area.library.name}`
              : t("Noch nicht verknüpft", "Not linked yet", "Aún no vinculado")}
            {area.library && (
              <label>
                <input type="checkbox" checked={area.copyToDocuments} onChange={(e) => area.setCopyToDocuments(e.target.checked)} />
                {t("Uploads zusätzlich dort speichern", "Also save uploads there", "Guardar también allí las subidas")}
              </label>
            )}
            <button type="button" onClick={() => setDocumentsOpen(true)}>
              {t("Öffnen oder verknüpfen", "Open or link", "Abrir o vincular")}
            </button>
          </div>
        )}
        {empty ? (
          <div className="workspace-empty">
            <h2>{t("Dieser Ordner ist leer", "This folder is empty", "Esta carpeta está vacía")}</h2>
            <p>
              {t(
                "Wähle „Dateien hinzufügen“ oder lege oben einen Ordner an.",
                "Choose “Add files” or create a folder above.",
                "Elige «Añadir archivos» o crea una carpeta arriba.",
              )}
            </p>
          </div>
        ) : (
          <ul className="workspace-files__list">
            {folders.map((folder) => (
              <li key={folder.folderId} className="workspace-folder-card">
                <button type="button" disabled={busy} onClick={() => void area.loadFolder([...path, folder])}>
                  {folder.name}
                </button>
                {folder.isRestricted && <span className="workspace-badge">{t("Eingeschränkt", "Restricted", "Restringido")}</span>}
              </li>
            ))}
            {files.map((file) => (
              <li
                key={file.fileId}
                className={`workspace-file-card${area.inspector?.file.fileId === file.fileId ? " workspace-file-card--selected" : ""}`}
              >
                <button type="button" className="workspace-file-card__open" onClick={() => void area.openFile(file)}>
                  <span className="workspace-file-card__name">{file.name}</span>
                  <span className="muted">
                    {formatFileSize(file.sizeBytes)} · v{file.currentVersionNumber}
                  </span>
                </button>
                <button type="button" onClick={() => void area.download(file.fileId)}>
                  {t("Herunterladen", "Download", "Descargar")}
                </button>
                <button type="button" disabled={busy} onClick={(event) => void keepingFocus(event.currentTarget, () => area.addVersion(file))}>
                  {t("Neue Version", "New version", "Nueva versión")}
                </button>
                <button type="button" disabled={busy} onClick={(event) => promptRename(file, event.currentTarget)}>
                  {t("Umbenennen", "Rename", "Renombrar")}
                </button>
              </li>
            ))}
          </ul>
        )}
        {area.mayManageQuarantine && area.quarantine.length > 0 && (
          <section className="workspace-quarantine" aria-label={t("Quarantäne", "Quarantine", "Cuarentena")}>
            <h2>{t("Quarantäne", "Quarantine", "Cuarentena")}</h2>
            <p className="muted">
              {t(
                "Diese Dateien wurden nicht freigegeben. Eine manuelle Freigabe ist ausgeschlossen; löschen Sie den Eintrag und laden Sie eine neue unveränderliche Kopie hoch.",
                "These files were rejected. Manual approval is not available; delete the entry and upload a new immutable copy.",
                "Estos archivos fueron rechazados. No hay aprobación manual; elimina la entrada y sube una nueva copia inmutable.",
              )}
            </p>
            <ul>
              {area.quarantine.map((item) => (
                <li key={`${item.fileId}:${item.versionId}`}>
                  {item.name} · {item.scanStatus} · {formatFileSize(item.sizeBytes)}
                  <button type="button" disabled={busy} onClick={() => void area.deleteQuarantined(item)}>
                    {t("Dauerhaft löschen", "Delete permanently", "Eliminar definitivamente")}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}
      </section>
      {area.inspector && <FileInspector area={area} inspector={area.inspector} productWebOrigin={PRODUCT_WEB_ORIGIN} />}
    </div>
  );
}
