// Delivers a conversation outbox while its screen is shown: every 3 s and at once when a
// command is staged or retried. Each command is re-read just before it is sent, so one removed
// or retried meanwhile is never sent twice.
import { useEffect } from "react";

import { startPolling } from "../../shared/polling";
import {
  type ConversationOutbox,
  isConversationSendConflict,
  isDue,
  OUTBOX_SENT_EVENT,
  OUTBOX_WAKE_EVENT,
  type OutboxSentDetail,
} from "./conversationOutbox";
import { isSessionLoss } from "../workspaceFailures";

export const OUTBOX_FLUSH_MS = 3_000;

export type OutboxRequest = (method: string, path: string, body?: unknown) => Promise<unknown>;

const online = () => typeof navigator === "undefined" || navigator.onLine !== false;

// One delivery run; `stopped` ends it between commands, a lost session at the first one.
export async function flushConversationOutbox(
  outbox: ConversationOutbox,
  conversationsPath: string,
  request: OutboxRequest,
  stopped: () => boolean,
): Promise<void> {
  const queue = await outbox.refresh();
  if (!online()) return;
  for (const command of queue) {
    if (stopped()) return;
    if (!isDue(command)) continue;
    const current = (await outbox.refresh()).find((entry) => entry.clientRequestId === command.clientRequestId);
    if (stopped() || !online()) return;
    if (!current || !isDue(current)) continue;
    const path = `${conversationsPath}/${encodeURIComponent(current.conversationId)}/messages`;
    let message: unknown;
    try {
      message = await request("POST", path, {
        ...current.body,
        clientRequestId: current.clientRequestId,
        expectedMembershipId: outbox.owner.membershipId,
      });
    } catch (failure) {
      // A lost session says nothing about the command: the walk stops, and every command stays
      // due for the first run once the session is back.
      if (isSessionLoss(failure)) return;
      await outbox.failed(current.clientRequestId, isConversationSendConflict(failure)).catch(() => {});
      continue;
    }
    await outbox.remove(current.clientRequestId).catch(() => {});
    if (!stopped()) {
      const detail: OutboxSentDetail = { scope: outbox.scope, conversationId: current.conversationId, message };
      window.dispatchEvent(new CustomEvent(OUTBOX_SENT_EVENT, { detail }));
    }
  }
}

// The run of each outbox, whichever flusher started it: one run per scope at a time, also
// across an effect that restarts while a run is under way.
const runs = new WeakMap<ConversationOutbox, Promise<void>>();
// Flushers running for each outbox; the database closes once none runs and no send is open.
const flushers = new WeakMap<ConversationOutbox, number>();

function closeIfIdle(outbox: ConversationOutbox) {
  if (!flushers.get(outbox) && !runs.has(outbox)) outbox.close();
}

export function useConversationOutboxFlusher(
  outbox: ConversationOutbox | null,
  conversationsPath: string | null,
  request: OutboxRequest,
  maySend: boolean,
): void {
  useEffect(() => {
    if (!outbox || !conversationsPath || !maySend) return undefined;
    let stopped = false;
    flushers.set(outbox, (flushers.get(outbox) ?? 0) + 1);
    const run = async () => {
      if (stopped || runs.has(outbox)) return;
      const running = flushConversationOutbox(outbox, conversationsPath, request, () => stopped)
        .catch(() => {
          // The next run tries again; the queue keeps every command.
        })
        .finally(() => {
          runs.delete(outbox);
          closeIfIdle(outbox);
        });
      runs.set(outbox, running);
      await running;
    };
    void outbox.refresh().catch(() => {});
    const stopPolling = startPolling(run, OUTBOX_FLUSH_MS);
    const onWake = (event: Event) => {
      if ((event as CustomEvent<unknown>).detail === outbox.scope && online()) void run();
    };
    window.addEventListener(OUTBOX_WAKE_EVENT, onWake);
    return () => {
      stopped = true;
      stopPolling();
      window.removeEventListener(OUTBOX_WAKE_EVENT, onWake);
      // A send still under way records its outcome first; the database closes after it.
      flushers.set(outbox, (flushers.get(outbox) ?? 1) - 1);
      closeIfIdle(outbox);
    };
  }, [outbox, conversationsPath, request, maySend]);
}
