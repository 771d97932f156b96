import { useCallback, useLayoutEffect, useMemo, useReducer, useState } from "react";
import type { ReactNode } from "react";

import { ChatWindow } from "./chatWindow";
import type { ChatScrollAnchor } from "./useChatScrollAnchor";
import { useRowResizes } from "./useRowResizes";

export interface WindowedChat extends ChatScrollAnchor {
  // Hands the row of `key` to `then` once it is drawn (a row far from the view is drawn first).
  reveal: (key: string, then: (row: HTMLElement) => void) => void;
  list: ChatWindow;
}

// The scroll anchoring of `useChatScrollAnchor` for a list drawn by `WindowedRows`: a long
// conversation costs what its visible part costs. `key` names the conversation (or a scroll
// request); a new key starts again at the bottom.
export function useWindowedChat(key: unknown): WindowedChat {
  const [chat] = useState(() => new ChatWindow());
  const [container, setContainer] = useState<HTMLElement | null>(null);
  chat.keyed(key);
  const scrollRef = useMemo(
    () => (element: HTMLElement | null) => {
      chat.attachContainer(element);
      setContainer(element);
    },
    [chat],
  );

  const settle = useCallback(() => chat.settle(), [chat]);
  useRowResizes(container, settle);

  return { scrollRef, onScroll: chat.onScroll, keepInView: chat.keepInView, reveal: chat.reveal, list: chat };
}

interface WindowedRowsProps<T> {
  chat: WindowedChat;
  items: readonly T[];
  keyOf: (item: T) => string;
  // One element per item: the drawn rows are measured as the body's children.
  renderRow: (item: T) => ReactNode;
  className?: string;
}

// The rows of a long list near the view, between paddings as high as the rows left out.
export function WindowedRows<T>({ chat, items, keyOf, renderRow, className }: WindowedRowsProps<T>) {
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const { list } = chat;
  const keys = useMemo(() => items.map(keyOf), [items, keyOf]);
  list.offsets.setKeys(keys);
  const span = list.span();

  useLayoutEffect(() => {
    list.redraw = redraw;
    return () => {
      if (list.redraw === redraw) list.redraw = null;
    };
  }, [list]);
  // After every render.
  useLayoutEffect(() => list.settle(span));

  const before = list.offsets.top(span.start);
  const after = list.offsets.top(list.offsets.count) - list.offsets.top(span.end);
  return (
    <div className={className} ref={list.attachBody} style={{ paddingTop: before, paddingBottom: after }}>
      {items.slice(span.start, span.end).map(renderRow)}
    </div>
  );
}
