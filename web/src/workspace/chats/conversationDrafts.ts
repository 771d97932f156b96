// The in-memory drafts of one chats screen, one per conversation; they go with the screen.
import type { OutboxBody } from "../conversations/conversationOutbox";
import { ScopedDrafts } from "../messages/scopedDrafts";
import type { WorkspaceMessage } from "../workspaceRecords";

export interface ConversationDraft {
  text: string;
  reply: WorkspaceMessage | null;
  attachmentFileIds: string[];
  sending: boolean;
  sendError: unknown;
  // The last attempt's body and request id, kept so that an unchanged resend reuses the id.
  pendingSend: { body: OutboxBody; requestId: string } | null;
}

export const EMPTY_DRAFT: ConversationDraft = Object.freeze({
  text: "",
  reply: null,
  attachmentFileIds: [],
  sending: false,
  sendError: null,
  pendingSend: null,
}) as ConversationDraft;

export class DraftStore extends ScopedDrafts<ConversationDraft> {
  constructor() {
    super(EMPTY_DRAFT);
  }
}
