import { useCallback, useEffect, useRef, useState } from "react";
import type { Dispatch, SetStateAction } from "react";

import { useTaskScope } from "../../shared/async/useTaskScope";
import { errorText } from "../../shared/bridge";
import { intervalWhileShown } from "../../shared/intervalWhileShown";
import { keepUnchanged } from "../../shared/keepUnchanged";
import { transportCause } from "../../shared/transportFailure";
import type { PersonalApiClient } from "../../shared/personalApi/personalApiClient";
import type { ConversationSummary } from "../../shared/personalApi/records";
import { CONVERSATION_PAGE_SIZE, mergeConversations } from "./conversationModel";
import type { ConversationFilter } from "./conversationModel";

const LIST_REFRESH_MS = 10_000;
// The rail's reads of its loaded pages (first load, reload) run in this lane: only the newest applies.
const LIST_LANE = "list";
// Loading more has its own lane: a reload does not cancel it, and the page it brings is kept by
// a reload that started before it arrived.
const MORE_LANE = "more";

// An answer the native side refused for what it was: too large, or not readable.
const isRefusedAnswer = (failure: unknown) => {
  const cause = transportCause(errorText(failure));
  return cause === "too-large" || cause === "unreadable-answer";
};

interface MorePage {
  page: number;
  items: ConversationSummary[];
  hasMore: boolean;
}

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
  // selected, and listed, across reloads whose pages do not hold it, until another is chosen,
  // the filter changes or it is deleted.
  selectPinned: (id: string) => void;
  // A deleted conversation leaves the rail at once and is no longer kept there. Gives the
  // conversation that opens in its place when it was the open one.
  forget: (id: string) => string | null;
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
  setError: Dispatch<SetStateAction<string>>,
): ConversationList {
  const [conversations, setConversationsState] = useState<ConversationSummary[]>([]);
  const [pageCount, setPageCount] = useState(1);
  const [hasMore, setHasMore] = useState(false);
  const [filter, setFilterState] = useState<ConversationFilter>("all");
  const [selectedId, setSelected] = useState<string | null>(null);
  // The first load starts with the view: nothing may take the empty rail for the loaded one.
  const [loading, setLoading] = useState(true);
  const pinned = useRef<string | null>(null);
  const listed = useRef(conversations);
  const setConversations = useCallback((update: (current: ConversationSummary[]) => ConversationSummary[]) => {
    listed.current = update(listed.current);
    setConversationsState(listed.current);
  }, []);

  // An answer belongs to the user and the filter it was read for.
  const scope = useTaskScope([userId, filter]);
  const listFailure = useRef<string | null>(null);
  // Until a read of this user and filter has answered, a failed read shows, whichever read it was:
  // a periodic or realtime read overtaking the first one drops the first one's answer. After that
  // answer, failed refreshes are silent and the rail keeps what it shows.
  const firstAnswer = useRef({ pending: true });
  const pagesRef = useRef(pageCount);
  pagesRef.current = pageCount;
  // Pages loading more brought while the newest reload ran.
  const lateMore = useRef<MorePage[]>([]);
  // When the last read's answer was refused: until the next periodic reload, a reload that a
  // realtime signal, an action or the user asks for reads nothing, so a service that sends a
  // 48 MB list is not asked for it every few seconds.
  const refusedAt = useRef<number | null>(null);

  const load = useCallback(
    async (pages: number) => {
      lateMore.current = [];
      const outcome = await scope.run(
        async () => {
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
          return { fetched, lastPage, more };
        },
        { lane: LIST_LANE },
      );
      if (!outcome.current) return false;
      const { fetched, lastPage } = outcome.value;
      let { more } = outcome.value;
      let loaded = fetched;
      let pageTotal = Math.max(1, lastPage);
      // Pages past those read here stay listed when the read pages say there are more.
      for (const late of lateMore.current) {
        if (!more || late.page <= pageTotal) continue;
        loaded = mergeConversations(loaded, late.items);
        pageTotal = late.page;
        more = late.hasMore;
      }
      lateMore.current = [];
      firstAnswer.current.pending = false;
      setLoading(false);
      // An unchanged answer keeps the listed records, so the rail renders nothing new.
      const shown = keepUnchanged(listed.current, withPinned(loaded, listed.current, pinned.current));
      setConversations(() => shown);
      pagesRef.current = pageTotal;
      setPageCount(pageTotal);
      setHasMore(more);
      setSelected((selected) => keepSelection(selected, shown));
      // A loaded list clears the list's own failure, not a text a link or an action set since.
      const failed = listFailure.current;
      listFailure.current = null;
      if (failed !== null) setError((current) => (current === failed ? "" : current));
      return true;
    },
    [api, filter, scope, setConversations, setError],
  );

  const read = useCallback(
    (pages: number) => {
      const first = firstAnswer.current;
      return load(pages).then(
        (applied) => {
          if (applied) refusedAt.current = null;
        },
        (failure: unknown) => {
          refusedAt.current = isRefusedAnswer(failure) ? performance.now() : null;
          if (first !== firstAnswer.current || !first.pending) return;
          first.pending = false;
          listFailure.current = errorText(failure);
          setError(listFailure.current);
          setLoading(false);
        },
      );
    },
    [load, setError],
  );

  useEffect(() => {
    firstAnswer.current = { pending: true };
    refusedAt.current = null;
    setLoading(true);
    setPageCount(1);
    void read(1);
  }, [read]);

  useEffect(
    () =>
      intervalWhileShown(() => {
        if (document.visibilityState === "visible") void read(pagesRef.current);
      }, LIST_REFRESH_MS),
    [read, pageCount],
  );

  const reload = useCallback(async () => {
    const refused = refusedAt.current;
    if (refused !== null && performance.now() - refused < LIST_REFRESH_MS) return;
    await read(pagesRef.current);
  }, [read]);

  const loadMore = useCallback(async () => {
    const next = pagesRef.current + 1;
    try {
      const outcome = await scope.run(() => api.listConversationPage(filter, next, CONVERSATION_PAGE_SIZE), {
        lane: MORE_LANE,
      });
      if (!outcome.current) return;
      const answer = outcome.value;
      lateMore.current.push({ page: answer.page, items: answer.items, hasMore: answer.hasMore });
      setConversations((current) => mergeConversations(current, answer.items));
      pagesRef.current = answer.page;
      setPageCount(answer.page);
      setHasMore(answer.hasMore);
    } catch {
      // Loading more is offered again; the rail keeps what it shows.
    }
  }, [api, filter, scope, setConversations]);

  const setFilter = useCallback((next: ConversationFilter) => {
    // Under another filter the pinned conversation is listed only if the service lists it.
    pinned.current = null;
    setFilterState(next);
  }, []);
  const setSelectedId = useCallback((id: string | null) => {
    if (id !== pinned.current) pinned.current = null;
    setSelected(id);
  }, []);
  const selectPinned = useCallback((id: string) => {
    pinned.current = id;
    setSelected(id);
  }, []);
  const forget = useCallback(
    (id: string) => {
      if (pinned.current === id) pinned.current = null;
      setConversations((current) => current.filter((conversation) => conversation.id !== id));
      const next = listed.current[0]?.id ?? null;
      setSelected((selected) => (selected === id ? next : selected));
      return next;
    },
    [setConversations],
  );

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
    forget,
    reload,
    loadMore,
  };
}
