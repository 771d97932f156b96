// Messages that arrive in the open conversation while it stays open are spoken to screen
// readers, with their sender. What the conversation shows as it opens, older pages read later
// and the user's own messages are not.
import { useEffect, useRef } from "react";
import { announce } from "../../shared/announce";
import { cutText } from "../../shared/longText";
import { useLocale } from "../../shared/locale";
import type { MessageView } from "../../shared/personalApi/records";

export const ARRIVAL_WITHOUT_TEXT: [string, string, string] = [
  "Neue Nachricht von {name}",
  "New message from {name}",
  "Nuevo mensaje de {name}",
];

interface Known {
  conversationId: string;
  ids: Set<string>;
  newest: number;
}

const sentAt = (message: MessageView) => Date.parse(message.sentAtUtc) || 0;

// `ready`: the conversation's first page has been read since it opened.
export function useArrivalAnnouncer(conversationId: string | null, ready: boolean, messages: MessageView[]): void {
  const { t } = useLocale();
  const known = useRef<Known | null>(null);
  useEffect(() => {
    if (!conversationId || !ready) {
      known.current = null;
      return;
    }
    const own = messages.filter((message) => message.conversationId === conversationId);
    const newest = Math.max(0, ...own.map(sentAt));
    const state = known.current;
    if (!state || state.conversationId !== conversationId) {
      known.current = { conversationId, ids: new Set(own.map((message) => message.id)), newest };
      return;
    }
    for (const message of own) {
      if (state.ids.has(message.id)) continue;
      state.ids.add(message.id);
      if (message.direction !== "incoming" || message.isDeleted || sentAt(message) <= state.newest) continue;
      // A screen reader speaks the start of a long text; the row holds the rest.
      const body = cutText(message.body.trim());
      announce(body ? `${message.senderName}: ${body}` : t(...ARRIVAL_WITHOUT_TEXT).replace("{name}", message.senderName));
    }
    state.newest = Math.max(state.newest, newest);
  }, [conversationId, ready, messages, t]);
}
