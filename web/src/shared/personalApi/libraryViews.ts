import { count, firstText, localTimeOfDay, objects, optionalText, text } from "./fields";
import type { JsonObject, LibraryConnector, LibraryFolder, LibraryItem, LibrarySnapshot } from "./records";

const GIB = 1_073_741_824;
const MIB = 1_048_576;
const AVAILABLE_STATUSES = new Set(["ready", "available", "completed", "published", "approved"]);

export function librarySize(bytes: number): string {
  if (bytes >= GIB) return `${(bytes / GIB).toFixed(1)} GB`;
  return `${Math.max(0.1, bytes / MIB).toFixed(1)} MB`;
}

export function libraryDuration(seconds: number): string {
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

export function toLibraryItem(item: JsonObject): LibraryItem {
  const available = AVAILABLE_STATUSES.has(text(item.status).toLowerCase());
  const video = text(item.mediaType).toLowerCase() === "video" || text(item.contentType).startsWith("video/");
  const durationSeconds = count(item.durationSeconds);
  const view: LibraryItem = {
    id: text(item.itemId),
    name: firstText([item.name, item.fileName]),
    kind: video ? "video" : "image",
    url: firstText([item.thumbnailUrl, item.mediaUrl]),
    mediaUrl: text(item.mediaUrl),
    size: librarySize(count(item.sizeBytes)),
    uploadedAt: localTimeOfDay(item.createdAtUtc),
    status: available ? "Verfügbar" : "Wird verarbeitet",
    folders: available ? [] : ["Nicht veröffentlicht"],
    usedInChats: 0,
    usedInChannels: 0,
    folderId: optionalText(item.folderId),
    sourceType: optionalText(item.sourceType),
    producerId: optionalText(item.producerId),
  };
  if (durationSeconds !== 0) view.duration = libraryDuration(durationSeconds);
  return view;
}

export function toLibraryFolder(folder: JsonObject): LibraryFolder {
  const view: LibraryFolder = {
    id: text(folder.folderId),
    parentId: optionalText(folder.parentFolderId),
    name: text(folder.name),
    synchronized: folder.connectorManaged === true,
  };
  const profileId = text(folder.producerId);
  if (profileId !== "") view.profileId = profileId;
  return view;
}

function toLibraryConnector(connector: JsonObject): LibraryConnector {
  return {
    profileId: text(connector.producerId),
    displayName: firstText([connector.producerPseudo], "Nachrichtenprofil"),
    avatarUrl: text(connector.producerAvatarUrl),
    itemCount: count(connector.lastSyncedItemCount),
  };
}

export function toLibrarySnapshot(answer: JsonObject): LibrarySnapshot {
  return {
    items: objects(answer.items).map(toLibraryItem),
    folders: objects(answer.folders).map(toLibraryFolder),
    connectors: objects(answer.connectors).map(toLibraryConnector),
  };
}
