// Reading every page of a file's additional permissions, with the checks that keep a partial
// or inconsistent answer from being shown as the whole truth.
import type { FileAccess, FilePermission } from "./fileRecords";

export const INVALID_PERMISSIONS = "Invalid file permission response.";
export const PERMISSIONS_INCOMPLETE = "File permission pagination did not complete.";
export const DUPLICATE_PERMISSIONS = "Duplicate file permissions.";
export const ACCESS_LEVELS: readonly FileAccess[] = ["reader", "contributor", "manager"];
const MAX_ITEMS = 10_000;

export interface PermissionPage {
  items: FilePermission[];
  nextCursor?: string | null;
}

function validItem(item: unknown, fileId: string): item is FilePermission {
  if (!item || typeof item !== "object") return false;
  const p = item as Record<string, unknown>;
  return (
    p.targetType === "file" &&
    p.targetId === fileId &&
    typeof p.membershipId === "string" &&
    p.membershipId !== "" &&
    ACCESS_LEVELS.includes(p.access as FileAccess) &&
    typeof p.updatedAtUtc === "string" &&
    Number.isFinite(Date.parse(p.updatedAtUtc))
  );
}

export async function loadAllPermissions(
  fileId: string,
  load: (cursor: string | null) => Promise<PermissionPage>,
): Promise<FilePermission[]> {
  const items: FilePermission[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  for (;;) {
    const page: PermissionPage = await load(cursor);
    if (!Array.isArray(page?.items) || !page.items.every((item) => validItem(item, fileId))) {
      throw new Error(INVALID_PERMISSIONS);
    }
    items.push(...page.items);
    const next = page.nextCursor;
    if (typeof next !== "string" || next === "") break;
    if (seen.has(next) || items.length > MAX_ITEMS) throw new Error(PERMISSIONS_INCOMPLETE);
    seen.add(next);
    cursor = next;
  }
  if (new Set(items.map((item) => item.membershipId)).size !== items.length) throw new Error(DUPLICATE_PERMISSIONS);
  return items;
}
