// The in-memory drafts of one chats screen, one per conversation; they go with the screen.
import type { OutboxBody } from "../conversations/conversationOutbox";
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

export class DraftStore {
  private readonly drafts = new Map<string, ConversationDraft>();
  private readonly listeners = new Set<() => void>();

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  get = (conversationId: string): ConversationDraft => this.drafts.get(conversationId) ?? EMPTY_DRAFT;

  update(conversationId: string, change: (draft: ConversationDraft) => ConversationDraft) {
    this.drafts.set(conversationId, change(this.get(conversationId)));
    for (const listener of this.listeners) listener();
  }
}
