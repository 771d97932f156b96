import type { LibraryFolder, LibraryItem } from "../../shared/personalApi/records";

// The folder filter's fixed values are German keys in every language; only their labels change.
export const ALL_MEDIA = "Alle Medien";
export const FIXED_FOLDER_FILTERS = ["Favoriten", "Für Chats", "Für Channels", "Nicht veröffentlicht"] as const;
const FILTER_KEYS = new Set<string>([ALL_MEDIA, ...FIXED_FOLDER_FILTERS]);

export type KindFilter = "all" | "image" | "video";

export function isRealFolder(filter: string): boolean {
  return !FILTER_KEYS.has(filter);
}

export function passesFolderFilter(item: LibraryItem, filter: string): boolean {
  return filter === ALL_MEDIA || item.folderId === filter || item.folders.includes(filter);
}

export interface ItemFilter {
  kind: KindFilter;
  folder: string;
  search: string;
  languageTag: string;
}

export function visibleItems(items: LibraryItem[], { kind, folder, search, languageTag }: ItemFilter): LibraryItem[] {
  const needle = search.trim().toLocaleLowerCase(languageTag);
  return items.filter(
    (item) =>
      (kind === "all" || item.kind === kind) &&
      passesFolderFilter(item, folder) &&
      item.name.toLocaleLowerCase(languageTag).includes(needle),
  );
}

// A missing parent counts as the top level, like the empty text.
function parentOf(folder: LibraryFolder): string {
  return folder.parentId ?? "";
}

export interface FolderRow {
  folder: LibraryFolder;
  depth: number;
}

// Depth first from the top level, each level sorted by name; a folder already on its own path
// is skipped so that a cycle in the data cannot loop, and unreachable folders are not listed.
export function folderTree(folders: LibraryFolder[], languageTag: string): FolderRow[] {
  const rows: FolderRow[] = [];
  const collator = new Intl.Collator(languageTag);
  const childrenOf = (parentId: string) =>
    folders.filter((folder) => parentOf(folder) === parentId).sort((a, b) => collator.compare(a.name, b.name));
  const walk = (parentId: string, depth: number, path: Set<string>) => {
    for (const folder of childrenOf(parentId)) {
      if (path.has(folder.id)) continue;
      rows.push({ folder, depth });
      walk(folder.id, depth + 1, new Set(path).add(folder.id));
    }
  };
  walk("", 0, new Set());
  return rows;
}

// True when walking up from `folder` reaches a folder whose parent is `ancestorId`.
export function isInside(folder: LibraryFolder, ancestorId: string, folders: LibraryFolder[]): boolean {
  const byId = new Map(folders.map((entry) => [entry.id, entry]));
  const seen = new Set<string>();
  let current: LibraryFolder | undefined = folder;
  while (current && !seen.has(current.id)) {
    seen.add(current.id);
    if (parentOf(current) === ancestorId) return true;
    current = byId.get(parentOf(current));
  }
  return false;
}

export interface ParentChoice {
  id: string;
  name: string;
}

// The destinations a folder may move to: the top level first, then every folder that is
// neither the folder itself nor inside it.
export function parentChoices(edited: LibraryFolder, folders: LibraryFolder[], libraryLabel: string): ParentChoice[] {
  return [
    { id: "", name: libraryLabel },
    ...folders
      .filter((folder) => folder.id !== edited.id && !isInside(folder, edited.id, folders))
      .map((folder) => ({ id: folder.id, name: folder.name })),
  ];
}

// A numbered prompt of `lines` under `heading`; the answer names an entry by its number from 1.
export function numberedPrompt(heading: string, lines: string[]): string {
  return [`${heading}:`, ...lines.map((line, index) => `${index + 1}: ${line}`)].join("\n");
}

export function chosenIndex(answer: string | null, count: number): number | null {
  if (answer === null) return null;
  const trimmed = answer.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const number = Number(trimmed);
  return number >= 1 && number <= count ? number - 1 : null;
}
