// The names a workspace file or folder may be given, checked before anything is sent: the
// service keeps at most 255 characters, and a name is one path component.
import type { LocaleContextValue } from "../../shared/locale";
import { contentTypeForFileName } from "./contentTypes";

export const MAX_NAME_LENGTH = 255;

type Translate = LocaleContextValue["t"];

function componentProblem(name: string, t: Translate): string | null {
  if (name === "." || name === "..") {
    return t("„.“ und „..“ sind als Name nicht erlaubt.", "“.” and “..” are not allowed as a name.", "«.» y «..» no se permiten como nombre.");
  }
  if (/[/\\]/.test(name)) {
    return t("Der Name darf kein „/“ oder „\\“ enthalten.", "The name must not contain “/” or “\\”.", "El nombre no puede contener «/» ni «\\».");
  }
  if (name.length > MAX_NAME_LENGTH) {
    return t(
      `Der Name darf höchstens ${MAX_NAME_LENGTH} Zeichen lang sein.`,
      `The name may have at most ${MAX_NAME_LENGTH} characters.`,
      `El nombre puede tener como máximo ${MAX_NAME_LENGTH} caracteres.`,
    );
  }
  return null;
}

// Why a (trimmed) folder name is refused, or null.
export function folderNameProblem(name: string, t: Translate): string | null {
  return componentProblem(name, t);
}

// Why a (trimmed) file name is refused, or null: the upload's type list applies as well.
export function fileNameProblem(name: string, t: Translate): string | null {
  const problem = componentProblem(name, t);
  if (problem !== null) return problem;
  if (contentTypeForFileName(name) === null) {
    return t(
      "Dieser Dateityp ist für Workspace-Dateien nicht freigegeben.",
      "This file type is not allowed for workspace files.",
      "Este tipo de archivo no está permitido para archivos del workspace.",
    );
  }
  return null;
}
