// How the speaker of a caption segment is named: the member display name, and its initials.
import { memberNameById } from "../../workspaceStore";
import type { WorkspaceMembership } from "../../workspaceStore";

export const speakerName = (members: readonly WorkspaceMembership[], membershipId: string) => memberNameById(members, membershipId);

// The first letters of the first and last words, or the first two letters of a single word.
export function speakerInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== "");
  if (words.length === 0) return "?";
  const letters = words.length === 1 ? Array.from(words[0]).slice(0, 2) : [Array.from(words[0])[0], Array.from(words[words.length - 1])[0]];
  return letters.join("").toUpperCase();
}
