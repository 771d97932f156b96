import { useCallback, useEffect, useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { CONVERSATION_PAGE_SIZE, mergeConversations } from "./conversationModel";
import type { ConversationFilter } from "./conversationModel";

const LIST_REFRESH_MS = 10_000;

export interface ConversationList {
  conversations: ConversationSummary[];
  setConversations: (update: (current: ConversationSummary[]) => ConversationSummary[]) => void;
  hasMore: boolean;
  loading: boolean;
  filter: ConversationFilter;
  setFilter: (filter: ConversationFilter) => void;
  selectedId: string | null;
  setSelectedId: (id: string | null) => void;
  // Selects a conversation that a link or the new-conversation dialog brought in: it stays
  // selected, and listed, across reloads whose pages do not hold it, until another is chosen.
  selectPinned: (id: string) => void;
  reload: () => Promise<void>;
  loadMore: () => Promise<void>;
}

function keepSelection(selected: string | null, list: ConversationSummary[]): string | null {
  if (selected !== null && list.some((conversation) => conversation.id === selected)) return selected;
  return list[0]?.id ?? null;
}

// The fetched list, with the pinned conversation's last record added when the pages lack it.
function withPinned(fetched: ConversationSummary[], previous: ConversationSummary[], pinned: string | null) {
  if (pinned === null || fetched.some((conversation) => conversation.id === pinned)) return fetched;
  const record = previous.find((conversation) => conversation.id === pinned);
  return record ? [...fetched, record] : fetched;
}

// The rail's conversations: the first load, the periodic reload of every loaded page and paging.
export function useConversationList(
  api: PersonalApiClient,
  userId: string,
  setError: (text: string) => void,
): ConversationList {
  const [conversations, setConversations] = useState<ConversationSummary[]>([]);
  const [pageCount, setPageCount] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [filter, setFilter] = useState<ConversationFilter>("all");
  const [selectedId, setSelected] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);
  const pinned = useRef<string | null>(null);
  const listed = useRef(conversations);
  listed.current = conversations;

  const mounted = useRef(true);
  const requests = useRef(0);
  const currentUser = useRef(userId);
  currentUser.current = userId;
  const pagesRef = useRef(pageCount);
  pagesRef.current = pageCount;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(
    async (pages: number) => {
      const user = currentUser.current;
      requests.current += 1;
      const request = requests.current;
      const fetched: ConversationSummary[] = [];
      let lastPage = 0;
      let more = false;
      for (let page = 1; page <= pages; page += 1) {
        const answer = await api.listConversationPage(filter, page, CONVERSATION_PAGE_SIZE);
        fetched.push(...answer.items);
        lastPage = page;
        more = answer.hasMore;
        if (!answer.hasMore) break;
      }
      if (!mounted.current || currentUser.current !== user || requests.current !== request) return;
      const shown = withPinned(fetched, listed.current, pinned.current);
      listed.current = shown;
      setConversations(shown);
      setPageCount(Math.max(1, lastPage));
      setHasMore(more);
      setSelected((selected) => keepSelection(selected, shown));
      setError("");
    },
    [api, filter, setError],
  );

  useEffect(() => {
    setLoading(true);
    setPageCount(1);
    load(1)
      .catch((failure: unknown) => {
        if (mounted.current) setError(errorText(failure));
      })
      .finally(() => {
        if (mounted.current) setLoading(false);
      });
  }, [load, setError]);

  useEffect(() => {
    const timer = setInterval(() => {
      if (document.visibilityState === "visible") load(pagesRef.current).catch(() => {});
    }, LIST_REFRESH_MS);
    return () => clearInterval(timer);
  }, [load, pageCount]);

  const reload = useCallback(() => load(pagesRef.current).catch(() => {}), [load]);

  const loadMore = useCallback(async () => {
    const user = currentUser.current;
    const next = pagesRef.current + 1;
    try {
      const answer = await api.listConversationPage(filter, next, CONVERSATION_PAGE_SIZE);
      if (!mounted.current || currentUser.current !== user) return;
      setConversations((current) => mergeConversations(current, answer.items));
      setPageCount(answer.page);
      setHasMore(answer.hasMore);
    } catch {
      // Loading more is offered again; the rail keeps what it shows.
    }
  }, [api, filter]);

  const setSelectedId = useCallback((id: string | null) => {
    if (id !== pinned.current) pinned.current = null;
    setSelected(id);
  }, []);
  const selectPinned = useCallback((id: string) => {
    pinned.current = id;
    setSelected(id);
  }, []);

  return {
    conversations,
    setConversations,
    hasMore,
    loading,
    filter,
    setFilter,
    selectedId,
    setSelectedId,
    selectPinned,
    reload,
    loadMore,
  };
}
