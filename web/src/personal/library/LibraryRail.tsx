import type { CSSProperties } from "react";

import { RAIL_CHOICE } from "../../shared/layout/SurfaceGrid";
import { useLocale } from "../../shared/locale";
import type { LibraryConnector, LibraryFolder } from "../../shared/personalApi/records";
import { IconButton } from "../../shared/ui/IconButton";
import { ALL_MEDIA, FIXED_FOLDER_FILTERS, folderTree } from "./libraryFilters";
import type { KindFilter } from "./libraryFilters";

export interface LibraryRailProps {
  search: string;
  kind: KindFilter;
  folderFilter: string;
  folders: LibraryFolder[];
  connectors: LibraryConnector[];
  onSearch: (search: string) => void;
  onKind: (kind: KindFilter) => void;
  onFolderFilter: (filter: string) => void;
  onEditFolder: (folder: LibraryFolder) => void;
  onDeleteFolder: (folder: LibraryFolder) => void;
  onSync: (connector: LibraryConnector) => void;
  onCreateFolder: () => void;
}

export function LibraryRail(props: LibraryRailProps) {
  const { t, languageTag } = useLocale();
  const { kind, folderFilter } = props;
  const kinds: { value: KindFilter; label: string }[] = [
    { value: "all", label: t("Alle Medien", "All media", "Todos los medios") },
    { value: "image", label: t("Bilder", "Images", "Imágenes") },
    { value: "video", label: t("Videos", "Videos", "Vídeos") },
  ];
  const fixedLabels: Record<(typeof FIXED_FOLDER_FILTERS)[number], string> = {
    Favoriten: t("Favoriten", "Favorites", "Favoritos"),
    "Für Chats": t("Für Chats", "For chats", "Para chats"),
    "Für Channels": t("Für Channels", "For channels", "Para canales"),
    "Nicht veröffentlicht": t("Nicht veröffentlicht", "Unpublished", "No publicado"),
  };

  return (
    <div className="rail-content library-rail">
      <input
        type="search"
        className="library-rail__search"
        placeholder={t("Suchen", "Search", "Buscar")}
        aria-label={t("Bibliothek durchsuchen", "Search library", "Buscar en la biblioteca")}
        value={props.search}
        onChange={(event) => props.onSearch(event.target.value)}
      />
      <div className="library-types" role="group" aria-label={t("Medientypen", "Media types", "Tipos de medios")}>
        {kinds.map((entry) => (
          <button
            key={entry.value}
            type="button"
            className="library-types__button"
            aria-pressed={folderFilter === ALL_MEDIA && kind === entry.value}
            onClick={() => props.onKind(entry.value)}
          >
            {entry.label}
          </button>
        ))}
      </div>
      <section className="library-rail__section" aria-label={t("Medienordner", "Media folders", "Carpetas de medios")}>
        <h2 className="library-rail__heading">{t("Ordner", "Folders", "Carpetas")}</h2>
        {FIXED_FOLDER_FILTERS.map((filter) => (
          <button
            key={filter}
            type="button"
            className="library-folder-row"
            aria-pressed={folderFilter === filter}
            {...RAIL_CHOICE}
            onClick={() => props.onFolderFilter(filter)}
          >
            {fixedLabels[filter]}
          </button>
        ))}
        {folderTree(props.folders, languageTag).map(({ folder, depth }) => (
          <div
            key={folder.id}
            className="library-folder-row"
            data-current={folderFilter === folder.id ? "true" : undefined}
            style={{ "--library-folder-indent": `${depth * 14}px` } as CSSProperties}
          >
            <button
              type="button"
              className="library-folder-row__name"
              aria-pressed={folderFilter === folder.id}
              {...RAIL_CHOICE}
              onClick={() => props.onFolderFilter(folder.id)}
            >
              {folder.name}
            </button>
            {folder.synchronized ? null : (
              <>
                <IconButton label={t("Ordner bearbeiten", "Edit folder", "Editar carpeta")} onClick={() => props.onEditFolder(folder)}>
                  ✎
                </IconButton>
                <IconButton label={t("Ordner löschen", "Delete folder", "Eliminar carpeta")} onClick={() => props.onDeleteFolder(folder)}>
                  🗑
                </IconButton>
              </>
            )}
          </div>
        ))}
      </section>
      {props.connectors.length > 0 ? (
        <section className="library-rail__section" aria-label={t("Nachrichtenprofile", "Messaging profiles", "Perfiles de mensajería")}>
          <h2 className="library-rail__heading">{t("Nachrichtenprofile", "Messaging profiles", "Perfiles de mensajería")}</h2>
          {props.connectors.map((connector) => (
            <button key={connector.profileId} type="button" className="library-folder-row" onClick={() => props.onSync(connector)}>
              {`${connector.displayName} (${connector.itemCount})`}
            </button>
          ))}
        </section>
      ) : null}
      <button type="button" className="rail-create-action" onClick={props.onCreateFolder}>
        {t("Neuer Ordner", "New folder", "Nueva carpeta")}
      </button>
    </div>
  );
}
