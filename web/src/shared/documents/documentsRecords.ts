// What the screens read of the documents connector's answers.

export interface DocumentsLibrary {
  key: string;
  name: string;
  description: string;
  accessLevel: string;
  canContribute: boolean;
}

export interface DocumentsBootstrap {
  libraries: DocumentsLibrary[];
}

export interface DocumentsStatus {
  linked: boolean;
  bootstrap?: DocumentsBootstrap;
}

export interface PendingLink {
  userCode: string;
  verificationUriComplete: string;
  intervalSeconds: number;
}

export interface DriveFolder {
  id: string;
  name: string;
}

export interface DriveDocument {
  id: string;
  title: string;
  fileName: string;
  sizeBytes: number;
  currentVersionNumber: number;
}

export interface DriveListing {
  folders: DriveFolder[];
  documents: DriveDocument[];
  breadcrumbs: { id: string }[];
}

type Raw = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === "string" ? value : "");
const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
const objects = (value: unknown): Raw[] =>
  Array.isArray(value) ? value.filter((entry): entry is Raw => typeof entry === "object" && entry !== null) : [];
export const objectOf = (value: unknown): Raw =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Raw) : {};

export function toStatus(answer: unknown): DocumentsStatus {
  const raw = objectOf(answer);
  const status: DocumentsStatus = { linked: raw.linked === true };
  if (typeof raw.bootstrap === "object" && raw.bootstrap !== null) {
    status.bootstrap = {
      libraries: objects(objectOf(raw.bootstrap).libraries).map((library) => ({
        key: text(library.key),
        name: text(library.name),
        description: text(library.description),
        accessLevel: text(library.accessLevel),
        canContribute: library.canContribute === true,
      })),
    };
  }
  return status;
}

export function toPendingLink(answer: unknown): PendingLink {
  const raw = objectOf(answer);
  return {
    userCode: text(raw.userCode),
    verificationUriComplete: text(raw.verificationUriComplete),
    intervalSeconds: number(raw.intervalSeconds),
  };
}

export function toListing(answer: unknown): DriveListing {
  const raw = objectOf(answer);
  return {
    folders: objects(raw.folders).map((folder) => ({ id: text(folder.id), name: text(folder.name) })),
    documents: objects(raw.documents).map((document) => ({
      id: text(document.id),
      title: text(document.title),
      fileName: text(document.fileName),
      sizeBytes: number(document.sizeBytes),
      currentVersionNumber: number(document.currentVersionNumber),
    })),
    breadcrumbs: objects(raw.breadcrumbs).map((crumb) => ({ id: text(crumb.id) })),
  };
}

// Decimal units, unlike the media library's sizes.
export function documentSizeText(bytes: number): string {
  if (bytes >= 1_000_000_000) return `${(bytes / 1_000_000_000).toFixed(1)} GB`;
  if (bytes >= 1_000_000) return `${(bytes / 1_000_000).toFixed(1)} MB`;
  return `${Math.max(1, Math.round(bytes / 1000))} KB`;
}
