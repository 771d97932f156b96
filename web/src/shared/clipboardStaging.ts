import { invokeCommand } from "./bridge";
import type { StagedFile } from "./personalApi/records";

export const MAX_PASTED_MEDIA_BYTES = 25_000_000;

const EXTENSIONS: Record<string, string> = {
  "image/jpeg": "jpg",
  "image/png": "png",
  "image/webp": "webp",
  "image/gif": "gif",
  "video/mp4": "mp4",
  "video/quicktime": "mov",
  "video/webm": "webm",
};

export function isAcceptedPastedMedia(file: File): boolean {
  return file.type.toLowerCase() in EXTENSIONS && file.size >= 1 && file.size <= MAX_PASTED_MEDIA_BYTES;
}

// The pasted files that are, or are not, media the composers take, in clipboard order.
function pastedFiles(data: DataTransfer | null, accepted: boolean): File[] {
  if (!data) return [];
  const files: File[] = [];
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind !== "file") continue;
    const file = item.getAsFile();
    if (file && isAcceptedPastedMedia(file) === accepted) files.push(file);
  }
  return files;
}

// The accepted media files of a paste.
export const pastedMediaFiles = (data: DataTransfer | null): File[] => pastedFiles(data, true);

// The pasted files that are not media the composers take (other types, empty or too large).
export const refusedPastedFiles = (data: DataTransfer | null): File[] => pastedFiles(data, false);

// Pasted files often carry a generic name; those get a name of their own.
export function stagedFileName(file: File, index: number, now = Date.now()): string {
  const name = file.name.trim();
  if (name !== "" && name !== "image" && name !== "video") return name;
  const type = file.type.toLowerCase();
  const word = type.startsWith("video/") ? "video" : "bild";
  return `tavelo-${word}-${now}-${index + 1}.${EXTENSIONS[type] ?? "bin"}`;
}

// Standard Base64, built in slices so that no call gets one huge argument list.
export function base64Of(bytes: Uint8Array): string {
  const SLICE = 32_768;
  let binary = "";
  for (let start = 0; start < bytes.length; start += SLICE) {
    binary += String.fromCharCode(...bytes.subarray(start, start + SLICE));
  }
  return btoa(binary);
}

export async function bytesOf(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === "function") return new Uint8Array(await file.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(file);
  });
}

// Stages pasted bytes in the native process behind an upload token.
export async function stageClipboardMedia(file: File, index = 0): Promise<StagedFile> {
  const dataBase64 = base64Of(await bytesOf(file));
  return invokeCommand<StagedFile>("tavelo_stage_clipboard_file", {
    request: { fileName: stagedFileName(file, index), contentType: file.type, dataBase64 },
  });
}

// Drops a staged upload that will not be sent.
export function discardStagedUpload(uploadToken: string): Promise<boolean> {
  return invokeCommand<boolean>("tavelo_discard_upload_token", { uploadToken });
}
