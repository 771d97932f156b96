import type { SectionId, WorkspaceArea } from "./sections";

export type { WorkspaceArea } from "./sections";

// One order to show something. Deep links, notification clicks, automation, the notification
// button and screens create them; the screen that serves one reports it done by its id.
export interface NavigationRequest {
  id: string;
  section: SectionId;
  workspaceId?: string;
  workspaceArea?: WorkspaceArea;
  workspaceEntityId?: string;
  messageId?: string;
  conversationId?: string;
  offerId?: string;
  directoryQrToken?: string;
  workspaceInvitation?: { workspaceId: string; invitationId: string };
  producerId?: string;
  producerPairingChallengeId?: string;
  internalDocuments?: true;
}

export function newRequestId(): string {
  return crypto.randomUUID();
}

// What screens receive from the root to take part in navigation.
export interface NavigationProps {
  navigationRequest: NavigationRequest | null;
  onNavigationHandled: (requestId: string) => void;
  onNavigate: (request: NavigationRequest) => void;
}
