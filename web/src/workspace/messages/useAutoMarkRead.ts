// Marks as read what the user actually sees: the newest visible message of a focused, visible
// window, sent once per position and re-sent with the same request id after a failure.
import { useEffect, useRef, useState } from "react";

import { startPolling } from "../../shared/polling";
import type { WorkspaceRequestFn } from "../files/filesApi";
import { dispatchReadState, readReadState } from "./readState";
import type { ReadStateRecord } from "./readState";

export const MARK_POLL_MS = 2_000;

export interface MarkableMessage {
  messageId: string;
  createdAtUtc: string;
}

interface PendingMark {
  key: string;
  lastReadMessageId: string;
  clientRequestId: string;
}

// Pending marks outlive a remount: kept per path and membership for this page.
const pendingMarks = new Map<string, PendingMark>();

function visibleRect(container: Element): DOMRect | null {
  const box = container.getBoundingClientRect();
  const top = Math.max(box.top, 0);
  const bottom = Math.min(box.bottom, window.innerHeight);
  const left = Math.max(box.left, 0);
  const right = Math.min(box.right, window.innerWidth);
  if (box.width === 0 || box.height === 0 || bottom <= top || right <= left) return null;
  return new DOMRect(left, top, right - left, bottom - top);
}

function isShown(element: Element, area: DOMRect): boolean {
  const box = element.getBoundingClientRect();
  return box.height > 0 && box.bottom > area.top && box.top < area.bottom && box.right > area.left && box.left < area.right;
}

function newestVisible(container: Element, messages: readonly MarkableMessage[]): MarkableMessage | null {
  const area = visibleRect(container);
  if (!area) return null;
  const shown = new Set<string>();
  for (const element of container.querySelectorAll("[data-message-id]")) {
    if (isShown(element, area)) shown.add(element.getAttribute("data-message-id") ?? "");
  }
  for (let i = messages.length - 1; i >= 0; i -= 1) {
    const message = messages[i];
    if (shown.has(message.messageId) && Number.isFinite(Date.parse(message.createdAtUtc))) return message;
  }
  return null;
}

function stillShown(container: Element, messageId: string): boolean {
  const area = visibleRect(container);
  const target = [...container.querySelectorAll("[data-message-id]")].find((e) => e.getAttribute("data-message-id") === messageId);
  return area !== null && target !== undefined && isShown(target, area);
}

const attentive = () => document.hasFocus() && document.visibilityState === "visible";

// Whether the server's position already covers the candidate.
function alreadyRead(state: ReadStateRecord, candidate: MarkableMessage): boolean {
  if (state.lastReadMessageId === candidate.messageId) return true;
  if (!state.lastReadAtUtc) return false;
  const server = Date.parse(state.lastReadAtUtc);
  const own = Date.parse(candidate.createdAtUtc);
  if (server > own) return true;
  return server === own && state.lastReadAtUtc === candidate.createdAtUtc && (state.lastReadMessageId ?? "") >= candidate.messageId;
}

export function useAutoMarkRead(
  path: string | null,
  workspaceId: string | null,
  conversationId: string | null,
  membershipId: string | null,
  messages: readonly MarkableMessage[],
  // The scroll container as state (a callback ref), so the marking starts once it exists.
  element: HTMLElement | null,
  request: WorkspaceRequestFn,
): string | null {
  const [failure, setFailure] = useState<string | null>(null);
  const listKey = messages.map((m) => `${m.messageId}@${m.createdAtUtc}`).join("|");
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

  useEffect(() => {
    if (!path || !workspaceId || !conversationId || !membershipId || !element || messagesRef.current.length === 0) return undefined;
    const key = `${path}|${membershipId}`;
    let live = true;
    let running = false;
    let known: ReadStateRecord | null = null;

    const run = async () => {
      if (running || !attentive()) return;
      const candidate = newestVisible(element, messagesRef.current);
      if (!candidate) return;
      running = true;
      try {
        if (!known) known = await readReadState(request, path, workspaceId, conversationId, membershipId);
        if (!live || !attentive() || !stillShown(element, candidate.messageId)) return;
        const pending = pendingMarks.get(key);
        if (pending && known.lastReadMessageId === pending.lastReadMessageId) pendingMarks.delete(key);
        if (alreadyRead(known, candidate)) {
          pendingMarks.delete(key);
          setFailure(null);
          return;
        }
        let mark = pendingMarks.get(key);
        if (!mark) {
          mark = { key, lastReadMessageId: candidate.messageId, clientRequestId: crypto.randomUUID() };
          pendingMarks.set(key, mark);
        }
        await request("PUT", `${path}/read-state`, { lastReadMessageId: mark.lastReadMessageId, clientRequestId: mark.clientRequestId });
        if (pendingMarks.get(key) === mark) pendingMarks.delete(key);
        known = await readReadState(request, path, workspaceId, conversationId, membershipId);
        if (live) setFailure(null);
        dispatchReadState(known);
      } catch (error) {
        known = null;
        if (live) setFailure(error instanceof Error ? error.message : String(error));
      } finally {
        running = false;
      }
    };

    const stop = startPolling(run, MARK_POLL_MS);
    return () => {
      live = false;
      stop();
    };
  }, [path, workspaceId, conversationId, membershipId, element, listKey, request]);

  return failure;
}

// For tests: forget the pending marks of this page.
export const clearPendingMarks = () => pendingMarks.clear();
