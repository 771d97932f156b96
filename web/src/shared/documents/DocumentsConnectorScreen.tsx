import { useCallback, useEffect, useRef, useState } from "react";

import { SingleFlight } from "../async/singleFlight";
import { useTaskScope } from "../async/useTaskScope";
import { errorText, invokeCommand } from "../bridge";
import { useLocale } from "../locale";
import { startPolling } from "../polling";
import type { StagedFile } from "../personalApi/records";
import { isTransportFailureText, readableFailure } from "../transportFailure";
import {
  documentsRequest,
  listingPath,
  newSourceId,
  NO_VERSION_TEXT,
  NoDocumentVersionError,
  openDocument,
  saveToTeamDocuments,
} from "./documentsApi";
import { documentSizeText, toListing, toPendingLink, toStatus } from "./documentsRecords";
import type { DocumentsBootstrap, DriveListing, PendingLink } from "./documentsRecords";
import { isTrustedVerificationUrl } from "./documentsSettings";

export interface DocumentsConnectorScreenProps {
  onClose: () => void;
}

const UNTRUSTED_TEXT = "Die Documents-Bestätigungsadresse ist nicht vertrauenswürdig.";

// The internal team documents: linking by device authorization, browsing, downloading and adding.
export function DocumentsConnectorScreen({ onClose }: DocumentsConnectorScreenProps) {
  const { t } = useLocale();
  const [linked, setLinked] = useState(false);
  const [pending, setPending] = useState<PendingLink | null>(null);
  const [bootstrap, setBootstrap] = useState<DocumentsBootstrap | null>(null);
  const [libraryKey, setLibraryKey] = useState("");
  const [folderId, setFolderId] = useState("");
  const [listing, setListing] = useState<DriveListing | null>(null);
  const [busy, setBusy] = useState(true);
  const [notice, setNotice] = useState("");
  const mounted = useRef(true);
  // The current library and folder, read by steps that started before a re-render.
  const current = useRef({ libraryKey: "", folderId: "" });
  // The library and folder asked for last, shown once their listing arrives.
  const asked = useRef(current.current);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const fail = useCallback((failure: unknown) => {
    if (mounted.current) setNotice(errorText(failure));
  }, []);

  // Only the listing asked for last applies: a slow answer for another library or folder
  // must not replace it or turn the selector back.
  const listings = useTaskScope(null);
  const loadListing = useCallback(
    async (key: string, folder = "") => {
      asked.current = { libraryKey: key, folderId: folder };
      const read = await listings.run(async () => toListing(await documentsRequest("GET", listingPath(key, folder))), {
        lane: "listing",
      });
      if (!read.current) return;
      current.current = { libraryKey: key, folderId: folder };
      setLibraryKey(key);
      setFolderId(folder);
      setListing(read.value);
      // A listing that arrived shows the connection is back: a transport failure's notice goes.
      setNotice((shown) => (isTransportFailureText(shown) ? "" : shown));
    },
    [listings],
  );

  const browse = useCallback(
    (key: string, folder = "") => {
      loadListing(key, folder).catch(fail);
    },
    [loadListing, fail],
  );

  const readStatus = useCallback(async () => {
    setBusy(true);
    setNotice("");
    try {
      const status = toStatus(await invokeCommand("documents_status"));
      if (!mounted.current) return;
      setLinked(status.linked);
      if (!status.linked) {
        setBootstrap(null);
        setListing(null);
        return;
      }
      if (!status.bootstrap) return;
      setBootstrap(status.bootstrap);
      const key = current.current.libraryKey || (status.bootstrap.libraries[0]?.key ?? "");
      if (key !== "") await loadListing(key, current.current.folderId);
    } catch (failure) {
      fail(failure);
    } finally {
      if (mounted.current) setBusy(false);
    }
  }, [loadListing, fail]);

  useEffect(() => {
    void readStatus();
  }, [readStatus]);

  // The link being confirmed, read by polls that answer after a render.
  const pendingNow = useRef<PendingLink | null>(null);
  const setPendingLink = useCallback((next: PendingLink | null) => {
    pendingNow.current = next;
    setPending(next);
  }, []);

  // Applies a poll answer only to the link it asked about: only a non-pending answer ends the
  // link. "Status prüfen" joins a poll that runs, so the two never race: the second answer
  // would find the link consumed and report that none is open while the screen shows it linked.
  const [polls] = useState(() => new SingleFlight());
  const pollLink = useCallback(
    () =>
      polls.start(
        "poll",
        async () => {
          const link = pendingNow.current;
          if (!link) return;
          let answer: unknown;
          try {
            answer = await invokeCommand("documents_link_poll");
          } catch (failure) {
            if (!mounted.current || pendingNow.current !== link) return;
            setPendingLink(null);
            fail(failure);
            return;
          }
          if (!mounted.current || pendingNow.current !== link) return;
          if (typeof answer === "object" && answer !== null && (answer as { pending?: unknown }).pending === true) return;
          setPendingLink(null);
          await readStatus();
          if (mounted.current) {
            setNotice(t("Team-Dokumente ist verbunden.", "Team documents are connected.", "Los documentos del equipo están conectados."));
          }
        },
        { join: true },
      ),
    [polls, readStatus, fail, setPendingLink, t],
  );

  const pollRef = useRef(pollLink);
  pollRef.current = pollLink;
  useEffect(() => {
    if (!pending) return undefined;
    const seconds = Math.max(2, pending.intervalSeconds);
    return startPolling(() => pollRef.current(), seconds * 1000, false);
  }, [pending]);

  const link = async () => {
    setBusy(true);
    setNotice("");
    try {
      const answer = toPendingLink(await invokeCommand("documents_link_start"));
      if (mounted.current) setPendingLink(answer);
    } catch (failure) {
      fail(failure);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const reopen = () => {
    if (!pending || !isTrustedVerificationUrl(pending.verificationUriComplete)) {
      setNotice(t(UNTRUSTED_TEXT, "The Documents confirmation address is not trusted.", "La dirección de confirmación de Documents no es de confianza."));
      return;
    }
    invokeCommand("plugin:opener|open_url", { url: pending.verificationUriComplete }).catch(fail);
  };

  const disconnect = async () => {
    setBusy(true);
    try {
      await invokeCommand("documents_unlink");
      if (!mounted.current) return;
      setLinked(false);
      setBootstrap(null);
      setListing(null);
    } catch (failure) {
      fail(failure);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const addFile = async () => {
    setBusy(true);
    setNotice("");
    try {
      const file = await invokeCommand<StagedFile | null>("tavelo_pick_document_file");
      if (!file) return;
      const { libraryKey: key, folderId: folder } = current.current;
      await saveToTeamDocuments(file, key, folder, newSourceId());
      if (!mounted.current) return;
      setNotice(
        t(
          `${file.fileName} wurde sicher in Team-Dokumente gespeichert.`,
          `${file.fileName} was saved securely to Team Documents.`,
          `${file.fileName} se guardó de forma segura en Documentos del equipo.`,
        ),
      );
      // The save may have run long: refresh what the user looks at now, not where it began.
      const shown = asked.current;
      await loadListing(shown.libraryKey, shown.folderId);
    } catch (failure) {
      fail(failure);
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const open = async (documentId: string) => {
    setBusy(true);
    setNotice("");
    try {
      await openDocument(documentId);
    } catch (failure) {
      if (!(failure instanceof NoDocumentVersionError)) fail(failure);
      else if (mounted.current) {
        setNotice(t(NO_VERSION_TEXT, "No document version available.", "No hay ninguna versión del documento disponible."));
      }
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const libraries = bootstrap?.libraries ?? [];
  const library = libraries.find((entry) => entry.key === libraryKey);
  const crumbs = listing?.breadcrumbs ?? [];
  const back = () => browse(libraryKey, crumbs.length >= 2 ? crumbs[crumbs.length - 2].id : "");

  return (
    <section className="library-canvas documents-connector" aria-label={t("Team-Dokumente", "Team documents", "Documentos del equipo")}>
      <header className="documents-connector__header">
        <button type="button" className="text-button" onClick={onClose}>
          {t("Private Bibliothek", "Personal library", "Biblioteca personal")}
        </button>
        <div className="documents-connector__heading">
          <h1>{t("Team-Dokumente", "Team documents", "Documentos del equipo")}</h1>
          <p className="muted">
            {t(
              "Interner Team-Connector · vollständig getrennt von deinen privaten Tavelo-Medien",
              "Internal team connector · completely separate from your personal Tavelo media",
              "Conector interno del equipo · completamente separado de tus medios personales de Tavelo",
            )}
          </p>
        </div>
        {linked ? (
          <div className="documents-connector__actions">
            <button type="button" className="secondary-button" disabled={busy} onClick={() => browse(libraryKey, folderId)}>
              {t("Aktualisieren", "Refresh", "Actualizar")}
            </button>
            <button type="button" className="secondary-button" disabled={busy} onClick={() => void disconnect()}>
              {t("Trennen", "Disconnect", "Desconectar")}
            </button>
          </div>
        ) : null}
      </header>

      <div className="library-notice" role="status">
        {notice !== "" ? <p>{readableFailure(notice, t)}</p> : null}
        {busy && !linked ? <p>{t("Verbindung wird geprüft …", "Checking connection…", "Comprobando la conexión…")}</p> : null}
      </div>

      {!linked && !busy ? (
        <div className="documents-connector__onboarding">
          <p className="documents-connector__eyebrow">
            {t("Nur für das interne Tavelo-Team", "For the internal Tavelo team only", "Solo para el equipo interno de Tavelo")}
          </p>
          <h2>{t("Fenro Documents direkt in Tavelo", "Fenro Documents directly in Tavelo", "Fenro Documents directamente en Tavelo")}</h2>
          <p>
            {t(
              "Dokumente sicher durchsuchen, herunterladen und – mit Beitragsrecht – aus Tavelo heraus hinzufügen.",
              "Securely browse, download, and—when permitted—add documents from Tavelo.",
              "Explora y descarga documentos de forma segura y, con permiso, añádelos desde Tavelo.",
            )}
          </p>
          <ul className="documents-connector__assurances">
            <li>{t("Externe Konten ausgeschlossen", "External accounts excluded", "Cuentas externas excluidas")}</li>
            <li>{t("Zugang im System-Schlüsselbund", "Access stored in the system keychain", "Acceso guardado en el llavero del sistema")}</li>
            <li>{t("Jederzeit trennbar", "Can be disconnected at any time", "Se puede desconectar en cualquier momento")}</li>
          </ul>
          <div className="documents-connector__link-card">
            <p className="documents-connector__eyebrow">{t("Sichere Verknüpfung", "Secure connection", "Conexión segura")}</p>
            <h3>{t("Interne Identität bestätigen", "Confirm internal identity", "Confirmar identidad interna")}</h3>
            <p className="muted">
              {t(
                "Die Freigabe wird im Browser geprüft. Dein privater Tavelo-Bereich bleibt davon vollständig unberührt.",
                "Authorization is verified in the browser. Your personal Tavelo area remains completely unaffected.",
                "La autorización se verifica en el navegador. Tu área personal de Tavelo no se ve afectada.",
              )}
            </p>
            {pending ? (
              <div className="documents-connector__pending">
                <span>{t("Bestätigungscode", "Confirmation code", "Código de confirmación")}</span>
                <strong className="documents-connector__code">{pending.userCode}</strong>
                <button type="button" className="secondary-button" onClick={reopen}>
                  {t("Freigabe erneut öffnen", "Reopen authorization", "Volver a abrir la autorización")}
                </button>
                <button type="button" className="primary-button" onClick={() => void pollLink()}>
                  {t("Status prüfen", "Check status", "Comprobar estado")}
                </button>
              </div>
            ) : (
              <button type="button" className="primary-button" onClick={() => void link()}>
                {t("Team-Dokumente verbinden", "Connect team documents", "Conectar documentos del equipo")}
              </button>
            )}
          </div>
        </div>
      ) : null}

      {linked ? (
        <>
          <div className="documents-connector__library">
            <h2>{library?.name || t("Team-Dokumente verbunden", "Team documents connected", "Documentos del equipo conectados")}</h2>
            <p className="muted">
              {library?.description ||
                `${library?.accessLevel || t("Interner Zugriff", "Internal access", "Acceso interno")} · ${t("verschlüsselt gespeichert", "stored encrypted", "guardado cifrado")}`}
            </p>
          </div>
          <div className="documents-connector__toolbar">
            <select
              aria-label={t("Bibliothek", "Library", "Biblioteca")}
              value={libraryKey}
              onChange={(event) => browse(event.target.value)}
            >
              {libraries.map((entry) => (
                <option key={entry.key} value={entry.key}>
                  {`${entry.name} · ${entry.accessLevel}`}
                </option>
              ))}
            </select>
            {folderId !== "" ? (
              <button type="button" className="secondary-button" onClick={back}>
                {t("Zurück", "Back", "Atrás")}
              </button>
            ) : null}
            {library?.canContribute ? (
              <button type="button" className="primary-button" disabled={busy} onClick={() => void addFile()}>
                {t("Datei hinzufügen", "Add file", "Añadir archivo")}
              </button>
            ) : (
              <span className="documents-connector__read-only">{t("Nur lesen", "Read only", "Solo lectura")}</span>
            )}
          </div>
          <div className="documents-connector__grid">
            {(listing?.folders ?? []).map((folder) => (
              <button key={`f:${folder.id}`} type="button" className="documents-card documents-card--folder" onClick={() => browse(libraryKey, folder.id)}>
                <span aria-hidden="true">📁</span>
                <span className="documents-card__title">{folder.name}</span>
              </button>
            ))}
            {(listing?.documents ?? []).map((document) => (
              <button key={`d:${document.id}`} type="button" className="documents-card" onClick={() => void open(document.id)}>
                <span className="documents-card__title">{document.title || document.fileName}</span>
                <span className="documents-card__meta">
                  {`${documentSizeText(document.sizeBytes)} · v${document.currentVersionNumber}`}
                  <span aria-hidden="true"> ⤓</span>
                </span>
              </button>
            ))}
          </div>
        </>
      ) : null}
    </section>
  );
}
