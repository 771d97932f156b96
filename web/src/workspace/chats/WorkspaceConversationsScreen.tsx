// The workspace area "chats": one row per colleague and every group of the user, the new
// conversation dialog, and the open conversation. Messages go through the durable outbox of
// this user, workspace and membership, delivered while this screen is shown.
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";

import { keepUnchanged } from "../../shared/keepUnchanged";
import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import type { NavigationRequest } from "../../shared/navigation/navigation";
import { startPolling } from "../../shared/polling";
import { Avatar } from "../../shared/ui/Avatar";
import { moveListFocus, tabStopOf } from "../../shared/ui/listFocus";
import { readableFailure } from "../../shared/transportFailure";
import { ConversationOutbox } from "../conversations/conversationOutbox";
import { useConversationOutboxFlusher } from "../conversations/useConversationOutboxFlusher";
import type { WorkspaceFile } from "../files/fileRecords";
import { memberNameByUserId } from "../memberNames";
import { UnreadBadge } from "../messages/UnreadBadge";
import { useSessionDrafts } from "../messages/sessionDrafts";
import { useUnreadCounts } from "../messages/useUnreadCounts";
import { useChannelTyping } from "../realtime/useChannelTyping";
import { presenceOf } from "../realtime/useWorkspacePresence";
import type { PresenceEntry } from "../realtime/useWorkspacePresence";
import { subscribeWorkspaceEvents } from "../realtime/workspaceEvents";
import type { WorkspaceAreaProps } from "../shell/areaProps";
import { itemsOf, workspacePath } from "../workspaceCommands";
import type { WorkspaceBootstrap } from "../workspaceRecords";
import { useWorkspaces } from "../workspaceStore";
import { DraftStore } from "./conversationDrafts";
import {
  checkBootstrap,
  CONVERSATION_UNAVAILABLE,
  conversationFromChannel,
  conversationsPath,
  mayWriteIn,
  readAllConversations,
} from "./conversationRecords";
import type { WorkspaceConversation } from "./conversationRecords";
import { conversationRows, conversationTitle, filterRows, rowTitle } from "./conversationRows";
import type { ConversationRow } from "./conversationRows";
import { NewConversationDialog } from "./NewConversationDialog";
import { WorkspaceConversationView } from "./WorkspaceConversationView";

export const CONVERSATIONS_POLL_MS = 30_000;

// Every "message.created" of the workspace names its conversation.
const conversationHints = (workspaceId: string, callback: (conversationId: string) => void) =>
  subscribeWorkspaceEvents(workspaceId, (event) => {
    if (event.type === "message.created" && event.channelId) callback(event.channelId);
  });

const replaced = (list: readonly WorkspaceConversation[], conversation: WorkspaceConversation) => [
  ...list.filter((entry) => entry.conversationId !== conversation.conversationId),
  conversation,
];

export interface WorkspaceConversationsScreenProps {
  navigationTarget: NavigationRequest | null;
  onLinkedMessageClosed: () => void;
  presence: PresenceEntry[];
}

// The shell's props onto the screen's, recreated for every workspace.
export function ChatsArea({ conversationTarget, onConversationTargetHandled, presence }: WorkspaceAreaProps) {
  const { activeWorkspace } = useWorkspaces();
  return (
    <WorkspaceConversationsScreen
      key={activeWorkspace?.workspaceId ?? ""}
      navigationTarget={conversationTarget}
      onLinkedMessageClosed={onConversationTargetHandled}
      presence={presence}
    />
  );
}

export function WorkspaceConversationsScreen({ navigationTarget, onLinkedMessageClosed, presence }: WorkspaceConversationsScreenProps) {
  const { t } = useLocale();
  const store = useWorkspaces();
  const request = store.workspaceRequest;
  const workspaceId = store.activeWorkspace?.workspaceId ?? "";
  const C = conversationsPath(workspaceId);

  const [copy, setCopy] = useState<WorkspaceBootstrap | null>(store.bootstrap);
  const [conversations, setConversations] = useState<WorkspaceConversation[]>([]);
  const [ready, setReady] = useState(true);
  const [loadError, setLoadError] = useState("");
  const [actionError, setActionError] = useState("");
  const [open, setOpen] = useState<WorkspaceConversation | null>(null);
  const [linked, setLinked] = useState<{ conversationId: string; messageId: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [creating, setCreating] = useState(false);
  const [filter, setFilter] = useState("");
  const [files, setFiles] = useState<WorkspaceFile[]>([]);
  const [filesError, setFilesError] = useState("");
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  const membership = copy?.currentMembership;
  const ownMembershipId = membership?.membershipId ?? "";
  const members = useMemo(() => copy?.members ?? [], [copy]);
  const belongs = (membership?.workspaceId ?? copy?.workspace?.workspaceId) === workspaceId;
  const ownerUserId = belongs ? (membership?.userId ?? "") : "";
  const ownerMembershipId = belongs ? ownMembershipId : "";
  // Drafts per conversation of this workspace and membership, kept for the session.
  const drafts = useSessionDrafts(JSON.stringify(["conversation", workspaceId, ownerMembershipId]), () => new DraftStore());
  const outbox = useMemo(() => {
    try {
      return new ConversationOutbox({ userId: ownerUserId, workspaceId, membershipId: ownerMembershipId });
    } catch {
      return null;
    }
  }, [ownerUserId, workspaceId, ownerMembershipId]);
  useEffect(() => () => outbox?.close(), [outbox]);
  const maySend = outbox !== null && ready && mayWriteIn(copy);
  useConversationOutboxFlusher(outbox, workspaceId ? C : null, request, maySend);

  const loading = useRef(false);
  const load = useCallback(async () => {
    if (!workspaceId || loading.current) return;
    loading.current = true;
    try {
      const [bootstrap, list] = await Promise.all([
        request<WorkspaceBootstrap>("GET", `${workspacePath(workspaceId)}/bootstrap`),
        readAllConversations(request, C),
      ]);
      checkBootstrap(bootstrap, workspaceId);
      if (!live.current) return;
      // An unchanged answer keeps what is shown, so the screen renders nothing new.
      setCopy((current) => keepUnchanged(current, bootstrap));
      setConversations((current) => keepUnchanged(current, list));
      setReady(true);
      setLoadError("");
    } catch (failure) {
      if (!live.current) return;
      setReady(false);
      setLoadError(errorText(failure));
    } finally {
      loading.current = false;
    }
  }, [workspaceId, request, C]);
  useEffect(() => startPolling(load, CONVERSATIONS_POLL_MS), [load]);

  useEffect(() => {
    if (!workspaceId) return;
    request("GET", `${workspacePath(workspaceId)}/files?limit=100`).then(
      (page) => live.current && setFiles(itemsOf<WorkspaceFile>(page)),
      (failure: unknown) => live.current && setFilesError(errorText(failure)),
    );
  }, [workspaceId, request]);

  // A conversation named by the shell: read through the channel route, opened when it is one.
  const takenTarget = useRef<string | null>(null);
  useEffect(() => {
    const target = navigationTarget;
    if (!target || target.workspaceId !== workspaceId || takenTarget.current === target.id) return;
    takenTarget.current = target.id;
    const id = target.workspaceEntityId ?? "";
    setActionError("");
    void (async () => {
      try {
        const found = id ? conversationFromChannel(await request("GET", `${workspacePath(workspaceId)}/channels/${encodeURIComponent(id)}`), workspaceId, id) : null;
        if (!live.current || takenTarget.current !== target.id) return;
        if (!found) {
          setActionError(t(...CONVERSATION_UNAVAILABLE));
        } else {
          setConversations((list) => (list.some((entry) => entry.conversationId === id) ? list : [...list, found]));
          setOpen((current) => (current?.conversationId === id ? current : found));
          if (target.messageId) {
            setLinked({ conversationId: id, messageId: target.messageId });
            return;
          }
        }
      } catch {
        // A conversation the service will not show (gone, of another workspace, not ours) is
        // unavailable; the service's raw answer says nothing more to the user.
        if (live.current && takenTarget.current === target.id) setActionError(t(...CONVERSATION_UNAVAILABLE));
      }
      if (live.current) onLinkedMessageClosed();
    })();
  }, [navigationTarget, workspaceId, request, t, onLinkedMessageClosed]);

  const rows = useMemo(() => conversationRows(conversations, members, workspaceId, ownMembershipId, maySend), [conversations, members, workspaceId, ownMembershipId, maySend]);
  const titleOf = useCallback((row: ConversationRow) => rowTitle(row, members, ownMembershipId), [members, ownMembershipId]);
  const shown = filterRows(rows, filter, titleOf);
  const [focusedRow, setFocusedRow] = useState<string | null>(null);
  const unreadIds = useMemo(() => rows.flatMap((row) => (row.conversation ? [row.conversation.conversationId] : [])), [rows]);
  const unread = useUnreadCounts(C, workspaceId || null, ownMembershipId || null, unreadIds, request, conversationHints);

  // The open conversation as the list now has it.
  const openConversation = open ? (conversations.find((entry) => entry.conversationId === open.conversationId) ?? open) : null;
  const openId = openConversation?.conversationId ?? null;
  const tabStop = tabStopOf(
    shown.map((row) => row.key),
    focusedRow,
    shown.find((row) => row.conversation !== null && row.conversation.conversationId === openId)?.key ?? null,
  );
  const openDraft = useSyncExternalStore(drafts.subscribe, () => (openId ? drafts.get(openId).text : ""));
  const typing = useChannelTyping(workspaceId || null, openId, openDraft, request);
  const typingText = typing
    .filter((entry) => entry.membershipId !== ownMembershipId)
    .map((entry) => memberNameByUserId(members, entry.userId))
    .join(", ");
  const online = !!openConversation?.participantMembershipIds.some((id) => id !== ownMembershipId && presenceOf(presence, id) === "online");

  const adopt = (conversation: WorkspaceConversation) => {
    setConversations((list) => replaced(list, conversation));
    setOpen(conversation);
  };

  const choose = async (row: ConversationRow) => {
    if (busy) return;
    setActionError("");
    if (row.conversation) {
      setOpen(row.conversation);
      return;
    }
    if (!row.member) return;
    const member = row.member;
    setBusy(true);
    try {
      const created = await request<WorkspaceConversation>("POST", C, {
        kind: "direct",
        name: null,
        participantMembershipIds: [member.membershipId],
        clientRequestId: crypto.randomUUID(),
      });
      if (live.current) adopt(created);
    } catch (failure) {
      if (live.current) setActionError(errorText(failure));
    } finally {
      if (live.current) setBusy(false);
    }
  };

  const closeLinked = () => {
    setLinked(null);
    onLinkedMessageClosed();
  };

  return (
    <div className="workspace-chat-layout workspace-conversations" data-active={openConversation ? "true" : undefined}>
      <aside className="workspace-chat-list">
        <header>
          <input
            type="search"
            className="search-field"
            value={filter}
            placeholder={t("Unterhaltungen durchsuchen", "Search conversations", "Buscar conversaciones")}
            aria-label={t("Unterhaltungen durchsuchen", "Search conversations", "Buscar conversaciones")}
            onChange={(event) => setFilter(event.target.value)}
          />
          <button type="button" className="primary" disabled={!maySend || busy} onClick={() => setCreating(true)}>
            {t("Neue Unterhaltung", "New conversation", "Nueva conversación")}
          </button>
        </header>
        {[loadError, actionError, filesError].filter(Boolean).map((text) => (
          <p key={text} className="workspace-error" role="alert">
            {readableFailure(text, t)}
          </p>
        ))}
        <ul aria-label={t("Unterhaltungen", "Conversations", "Conversaciones")} onKeyDown={(event) => moveListFocus(event, ".thread-row")}>
          {shown.map((row) => {
            const title = titleOf(row);
            const conversation = row.conversation;
            const selected = conversation !== null && conversation.conversationId === openId;

            return (
              <li key={row.key}>
                <button
                  type="button"
                  className="thread-row"
                  disabled={busy}
                  tabIndex={row.key === tabStop ? 0 : -1}
                  aria-pressed={selected}
                  data-selected={selected ? "true" : undefined}
                  data-row-key={row.key}
                  data-conversation-id={conversation?.conversationId}
                  onFocus={() => setFocusedRow(row.key)}
                  onClick={() => void choose(row)}
                >
                  <Avatar name={title} size="small" />
                  <span className="thread-row__text">
                    <span className="thread-row__title">{title}</span>
                    <span className="thread-row__meta muted">
                      {conversation?.kind === "group"
                        ? `${new Set(conversation.participantMembershipIds).size} ${t("Teilnehmer", "participants", "participantes")}`
                        : t("Nachricht schreiben", "Write a message", "Escribe un mensaje")}
                    </span>
                  </span>
                  {conversation && <UnreadBadge count={unread.get(conversation.conversationId)} className="unread-count" />}
                </button>
              </li>
            );
          })}
        </ul>
      </aside>
      {openConversation ? (
        <WorkspaceConversationView
          key={openConversation.conversationId}
          workspaceId={workspaceId}
          conversation={openConversation}
          conversationsPath={C}
          title={conversationTitle(openConversation, members, ownMembershipId)}
          members={members}
          ownMembershipId={ownMembershipId}
          userId={membership?.userId ?? ""}
          online={online}
          typingText={typingText}
          maySend={maySend}
          request={request}
          outbox={outbox}
          drafts={drafts}
          subscribe={conversationHints}
          files={files}
          onFileUploaded={(file) => setFiles((list) => [file, ...list.filter((entry) => entry.fileId !== file.fileId)])}
          linkedMessageId={linked?.conversationId === openConversation.conversationId ? linked.messageId : null}
          onLinkedMessageClosed={closeLinked}
          onBack={() => setOpen(null)}
        />
      ) : (
        <section className="conversation-canvas workspace-direct-canvas workspace-empty">
          <h2>{t("Chat auswählen oder starten", "Choose or start a chat", "Elige o inicia un chat")}</h2>
          <p>{t("Wähle eine Person aus, um eine Nachricht zu schreiben.", "Choose a person to write a message.", "Elige a una persona para escribir un mensaje.")}</p>
        </section>
      )}
      {creating && (
        <NewConversationDialog
          conversationsPath={C}
          members={members}
          ownMembershipId={ownMembershipId}
          request={request}
          onCreated={adopt}
          onClose={() => setCreating(false)}
        />
      )}
    </div>
  );
}
