// How the speaker of a caption segment is named: the member display name, and its initials as
// the room shows them.
import { memberNameById } from "../../workspaceStore";
import type { WorkspaceMembership } from "../../workspaceStore";

export { initialsOf as speakerInitials } from "../room/remoteTiles";

export const speakerName = (members: readonly WorkspaceMembership[], membershipId: string) => memberNameById(members, membershipId);
