import { useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { errorText, invokeCommand } from "../../shared/bridge";
import { discardStagedUpload } from "../../shared/clipboardStaging";
import { SurfaceGrid } from "../../shared/layout/SurfaceGrid";
import { useLocale } from "../../shared/locale";
import { usePersonalApi } from "../../shared/personalApi/personalApiClient";
import type { LibraryConnector, LibraryFolder, LibraryItem, LibrarySnapshot, StagedFile } from "../../shared/personalApi/records";
import type { NavigationProps } from "../../shared/navigation/navigation";
import { usePanelState } from "../../shared/ui/usePanelState";
import { DocumentsConnectorScreen } from "../../shared/documents/DocumentsConnectorScreen";
import { LibraryRail } from "./LibraryRail";
import { ALL_MEDIA, chosenIndex, isRealFolder, numberedPrompt, parentChoices, visibleItems } from "./libraryFilters";
import type { KindFilter } from "./libraryFilters";
import { MediaGrid, UploadQueue } from "./MediaGrid";
import { MediaInspector } from "./MediaInspector";
import { MainLandmark } from "../../shared/layout/MainLandmark";
import { readableFailure } from "../../shared/transportFailure";

// The personal media library, and the way into the team documents connector.
export function MediaLibrary({ navigationRequest, onNavigationHandled }: NavigationProps) {
  const { t, languageTag } = useLocale();
  const api = usePersonalApi();
  const [items, setItems] = useState<LibraryItem[]>([]);
  const [folders, setFolders] = useState<LibraryFolder[]>([]);
  const [connectors, setConnectors] = useState<LibraryConnector[]>([]);
  const [selectedId, setSelectedId] = useState<string | undefined>();
  const [search, setSearch] = useState("");
  const [kind, setKind] = useState<KindFilter>("all");
  const [folderFilter, setFolderFilter] = useState(ALL_MEDIA);
  const [inspectorOpen, setInspectorOpen] = usePanelState();
  // A failure's own words; what shows of a transport failure is its cause.
  const [notice, setNotice] = useState("");
  const [progress, setProgress] = useState("");
  const [showDocuments, setShowDocuments] = useState(false);
  const mounted = useRef(true);

  const applySnapshot = (snapshot: LibrarySnapshot) => {
    setItems(snapshot.items);
    setFolders(snapshot.folders);
    setConnectors(snapshot.connectors);
  };

  useEffect(() => {
    mounted.current = true;
    api.getLibrary().then(
      (snapshot) => {
        if (!mounted.current) return;
        applySnapshot(snapshot);
        setSelectedId((current) => current ?? snapshot.items[0]?.id);
      },
      (failure) => {
        if (mounted.current) setNotice(errorText(failure));
      },
    );
    return () => {
      mounted.current = false;
    };
  }, [api]);

  // Each request opens the documents once, even if the root passes it again.
  const handledRequest = useRef<string | null>(null);
  useEffect(() => {
    if (!navigationRequest?.internalDocuments || handledRequest.current === navigationRequest.id) return;
    handledRequest.current = navigationRequest.id;
    setShowDocuments(true);
    onNavigationHandled(navigationRequest.id);
  }, [navigationRequest, onNavigationHandled]);

  const shown = items.find((item) => item.id === selectedId) ?? items[0];
  const visible = visibleItems(items, { kind, folder: folderFilter, search, languageTag });

  // Runs one user action; its failure text becomes the notice. The actions on one item or
  // folder are single-flight: a second click while one runs is refused, so nothing is posted,
  // deleted or renamed twice.
  const flights = useSingleFlight();
  const act = (name: string, action: () => Promise<void>) => {
    void flights.run(name, () =>
      action().catch((failure) => {
        if (mounted.current) setNotice(errorText(failure));
      }),
    );
  };
  const itemAction = (item: LibraryItem) => `item:${item.id}`;
  const folderAction = (folder: LibraryFolder) => `folder:${folder.id}`;

  const chooseKind = (next: KindFilter) => {
    setKind(next);
    setFolderFilter(ALL_MEDIA);
  };
  const chooseFolder = (filter: string) => {
    setFolderFilter(filter);
    setKind("all");
  };

  // The files run one after another; a failed one is noted and the next follows.
  // Not single-flight: a second batch may run beside the first.
  const upload = () =>
    void (async () => {
      const files = await invokeCommand<StagedFile[]>("tavelo_pick_media_files");
      const folderId = isRealFolder(folderFilter) ? folderFilter : undefined;
      const uploaded: LibraryItem[] = [];
      const failures: string[] = [];
      for (const [index, file] of (files ?? []).entries()) {
        // Left, the library shows no result: the files not yet begun are not uploaded.
        if (!mounted.current) {
          for (const rest of files.slice(index)) void discardStagedUpload(rest.uploadToken).catch(() => {});
          return;
        }
        setProgress(`${index + 1}/${files.length} · ${file.fileName}`);
        try {
          const item = await api.uploadMedia({ ...file, name: file.fileName, folderId });
          uploaded.push(item);
          if (mounted.current) {
            setItems((current) => [item, ...current]);
            setSelectedId(item.id);
          }
        } catch (failure) {
          failures.push(`${file.fileName}: ${readableFailure(failure, t)}`);
        }
      }
      if (!mounted.current) return;
      setProgress("");
      if (uploaded.length > 0) {
        setInspectorOpen(true);
        setNotice(
          uploaded.length === 1
            ? t(`${uploaded[0].name} ist verfügbar.`, `${uploaded[0].name} is available.`, `${uploaded[0].name} está disponible.`)
            : t(
                `${uploaded.length} Medien wurden hochgeladen.`,
                `${uploaded.length} media files were uploaded.`,
                `Se subieron ${uploaded.length} medios.`,
              ),
        );
      }
      if (failures.length > 0) {
        setNotice(`${failures.length} Uploads sind fehlgeschlagen. ${failures.slice(0, 3).join(" · ")}`);
      }
    })().catch((failure) => {
      if (mounted.current) setNotice(errorText(failure));
    });

  const createFolder = () =>
    act("folder-create", async () => {
      const name = window.prompt(t("Name des neuen Ordners", "Name of the new folder", "Nombre de la nueva carpeta"));
      if (name === null || name.trim() === "") return;
      const folder = await api.createLibraryFolder(isRealFolder(folderFilter) ? folderFilter : "", name.trim());
      if (!mounted.current) return;
      setFolders((current) => [...current, folder]);
      setFolderFilter(folder.id);
      setNotice(t("Ordner wurde erstellt.", "Folder created.", "Carpeta creada."));
    });

  const editFolder = (folder: LibraryFolder) =>
    act(folderAction(folder), async () => {
      if (folder.synchronized) return;
      const name = window.prompt(t("Ordnername", "Folder name", "Nombre de la carpeta"), folder.name);
      if (name === null || name.trim() === "") return;
      const choices = parentChoices(folder, folders, t("Bibliothek", "Library", "Biblioteca"));
      const currentIndex = choices.findIndex((choice) => choice.id === (folder.parentId ?? ""));
      const answer = window.prompt(
        numberedPrompt(
          t("Zielordner auswählen", "Choose destination folder", "Elegir carpeta de destino"),
          choices.map((choice) => choice.name),
        ),
        String(currentIndex >= 0 ? currentIndex + 1 : 1),
      );
      const index = chosenIndex(answer, choices.length);
      if (index === null) return;
      const updated = await api.updateLibraryFolder(folder.id, choices[index].id, name.trim());
      if (!mounted.current) return;
      setFolders((current) => current.map((entry) => (entry.id === folder.id ? updated : entry)));
      setNotice(t("Ordner wurde aktualisiert.", "Folder updated.", "Carpeta actualizada."));
    });

  const deleteFolder = (folder: LibraryFolder) =>
    act(folderAction(folder), async () => {
      if (folder.synchronized) return;
      const question = t(
        `Ordner „${folder.name}“ löschen? Der Ordner muss leer sein.`,
        `Delete folder “${folder.name}”? The folder must be empty.`,
        `¿Eliminar la carpeta «${folder.name}»? La carpeta debe estar vacía.`,
      );
      if (!window.confirm(question)) return;
      await api.deleteLibraryFolder(folder.id);
      if (!mounted.current) return;
      setFolders((current) => current.filter((entry) => entry.id !== folder.id));
      setFolderFilter((current) => (current === folder.id ? folder.parentId || ALL_MEDIA : current));
      setNotice(t("Ordner wurde gelöscht.", "Folder deleted.", "Carpeta eliminada."));
    });

  const sync = (connector: LibraryConnector) =>
    act(`sync:${connector.profileId}`, async () => {
      setNotice(`${connector.displayName} wird synchronisiert.`);
      const snapshot = await api.syncLibrary(connector.profileId);
      if (!mounted.current) return;
      applySnapshot(snapshot);
      setNotice(`${connector.displayName} wurde synchronisiert.`);
    });

  const rename = (item: LibraryItem) =>
    act(itemAction(item), async () => {
      const name = window.prompt(t("Name des Mediums", "Media name", "Nombre del medio"), item.name);
      if (name === null || name.trim() === "") return;
      const updated = await api.updateMedia(item.id, item.folderId ?? "", name.trim());
      if (!mounted.current) return;
      setItems((current) => current.map((entry) => (entry.id === item.id ? updated : entry)));
      setNotice(t("Medium wurde aktualisiert und synchronisiert.", "Media updated and synchronized.", "Medio actualizado y sincronizado."));
    });

  const accompanyingText = () =>
    window.prompt(t("Begleittext (optional)", "Accompanying text (optional)", "Texto adjunto (opcional)")) ?? "";

  const sendToChat = (item: LibraryItem) =>
    act(itemAction(item), async () => {
      const conversations = (await api.listConversations()).filter(
        (conversation) => item.producerId === undefined || conversation.producerId === item.producerId,
      );
      if (conversations.length === 0) {
        throw new Error(t("Kein passender Chat ist verfügbar.", "No matching chat is available.", "No hay ningún chat adecuado disponible."));
      }
      const answer = window.prompt(
        numberedPrompt(
          t("Chat auswählen", "Choose chat", "Elegir chat"),
          conversations.map((conversation) => conversation.displayName),
        ),
        "1",
      );
      const index = chosenIndex(answer, conversations.length);
      if (index === null) return;
      const message = accompanyingText();
      await api.shareMediaToChat(item.id, conversations[index].id, message);
      if (mounted.current) setNotice(`${item.name} wurde im Chat gesendet.`);
    });

  const postToChannel = (item: LibraryItem) =>
    act(itemAction(item), async () => {
      const channels = (await api.listChannels()).filter((channel) => channel.owned);
      if (channels.length === 0) {
        throw new Error(t("Kein eigener Channel ist verfügbar.", "No owned channel is available.", "No hay ningún canal propio disponible."));
      }
      const answer = window.prompt(
        numberedPrompt(
          t("Channel auswählen", "Choose channel", "Elegir canal"),
          channels.map((channel) => channel.name),
        ),
        "1",
      );
      const index = chosenIndex(answer, channels.length);
      if (index === null) return;
      const body = accompanyingText();
      await api.publishPost({ channelId: channels[index].id, body, mediaId: item.id });
      if (mounted.current) setNotice(`${item.name} wurde im Channel veröffentlicht.`);
    });

  const remove = (item: LibraryItem) =>
    act(itemAction(item), async () => {
      await api.deleteMedia(item.id);
      if (!mounted.current) return;
      setItems((current) => current.filter((entry) => entry.id !== item.id));
      setSelectedId(items.find((entry) => entry.id !== item.id)?.id);
      setInspectorOpen(false);
      setNotice(`${item.name} wurde gelöscht.`);
    });

  if (showDocuments) {
    return (
      <MainLandmark className="documents-connector-page">
        <DocumentsConnectorScreen onClose={() => setShowDocuments(false)} />
      </MainLandmark>
    );
  }

  const main = (
    <div className="library-canvas">
      <header className="library-canvas__header">
        <div>
          <h1>{t("Bibliothek", "Library", "Biblioteca")}</h1>
          <p className="muted">
            {t("Bilder und Videos für Chats und Channels", "Images and videos for chats and channels", "Imágenes y vídeos para chats y canales")}
          </p>
        </div>
        <div className="library-canvas__actions">
          <button type="button" className="secondary-button" onClick={() => setShowDocuments(true)}>
            {t("Team-Dokumente", "Team documents", "Documentos del equipo")}
          </button>
          <button type="button" className="primary-button" onClick={upload}>
            {t("Medien hochladen", "Upload media", "Subir medios")}
          </button>
          <button type="button" className="secondary-button" aria-pressed={inspectorOpen} onClick={() => setInspectorOpen((open) => !open)}>
            {inspectorOpen
              ? t("Details ausblenden", "Hide details", "Ocultar detalles")
              : t("Details einblenden", "Show details", "Mostrar detalles")}
          </button>
        </div>
      </header>
      <div className="library-toolbar" aria-hidden="true">
        <span>{t("Zuletzt hochgeladen", "Recently uploaded", "Subidos recientemente")}</span>
        <span>{t("Alle Typen", "All types", "Todos los tipos")}</span>
        <span>{t("Alle Ordner", "All folders", "Todas las carpetas")}</span>
        <span>{t("Rasteransicht", "Grid view", "Vista de cuadrícula")}</span>
        <span>{t("Listenansicht", "List view", "Vista de lista")}</span>
      </div>
      {notice !== "" || progress !== "" ? (
        <div className="library-notice" role="status">
          {notice !== "" ? <p>{readableFailure(notice, t)}</p> : null}
          {progress !== "" ? <p>{`Upload ${progress}`}</p> : null}
        </div>
      ) : null}
      <MediaGrid
        items={visible}
        selectedId={shown?.id}
        onSelect={(item) => {
          setSelectedId(item.id);
          setInspectorOpen(true);
        }}
        onUpload={upload}
      />
      <UploadQueue items={items} />
    </div>
  );

  return (
    <SurfaceGrid
      layoutId="library"
      rail={
        <LibraryRail
          search={search}
          kind={kind}
          folderFilter={folderFilter}
          folders={folders}
          connectors={connectors}
          onSearch={setSearch}
          onKind={chooseKind}
          onFolderFilter={chooseFolder}
          onEditFolder={editFolder}
          onDeleteFolder={deleteFolder}
          onSync={sync}
          onCreateFolder={createFolder}
        />
      }
      main={main}
      inspector={
        shown ? (
          <MediaInspector
            item={shown}
            busy={flights.isBusy(itemAction(shown))}
            onClose={() => setInspectorOpen(false)}
            onRename={() => rename(shown)}
            onPostToChannel={() => postToChannel(shown)}
            onSendToChat={() => sendToChat(shown)}
            onDelete={() => remove(shown)}
          />
        ) : undefined
      }
      inspectorOpen={inspectorOpen}
    />
  );
}
