// "Neue Unterhaltung": a direct chat with one colleague or a named group of at least two.
import { useRef, useState } from "react";

import { errorText } from "../../shared/bridge";
import { requestIdentityFor } from "../../shared/chat/requestIdentity";
import type { RequestIdentity } from "../../shared/chat/requestIdentity";
import { useLocale } from "../../shared/locale";
import { readableFailure } from "../../shared/transportFailure";
import { memberDisplayName } from "../memberNames";
import { ModalDialog } from "../messages/ModalDialog";
import type { WorkspaceRequest } from "../pagedRead";
import type { WorkspaceMembership } from "../workspaceRecords";
import type { WorkspaceConversation } from "./conversationRecords";

export type NewConversationKind = "direct" | "group";
const NAME_LIMIT = 100;

export function newConversationReady(kind: NewConversationKind, chosen: readonly string[], name: string): boolean {
  return kind === "direct" ? chosen.length === 1 : chosen.length >= 2 && name.trim().length >= 2;
}

export interface NewConversationDialogProps {
  conversationsPath: string;
  members: readonly WorkspaceMembership[];
  ownMembershipId: string;
  request: WorkspaceRequest;
  onCreated: (conversation: WorkspaceConversation) => void;
  onClose: () => void;
}

export function NewConversationDialog({ conversationsPath, members, ownMembershipId, request, onCreated, onClose }: NewConversationDialogProps) {
  const { t } = useLocale();
  const [kind, setKind] = useState<NewConversationKind>("direct");
  const [name, setName] = useState("");
  const [chosen, setChosen] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const identity = useRef<RequestIdentity | null>(null);
  const candidates = members
    .map((member, index) => ({ member, position: index + 1 }))
    .filter(({ member }) => member.status === "active" && member.membershipId !== ownMembershipId);

  const chooseKind = (next: NewConversationKind) => {
    setKind(next);
    setChosen([]);
  };
  const toggle = (membershipId: string, on: boolean) =>
    setChosen((list) => (kind === "direct" ? (on ? [membershipId] : []) : on ? [...list.filter((id) => id !== membershipId), membershipId] : list.filter((id) => id !== membershipId)));

  const start = async () => {
    if (busy || !newConversationReady(kind, chosen, name)) return;
    const body = { kind, name: kind === "group" ? name.trim() : null, participantMembershipIds: chosen };
    identity.current = requestIdentityFor(JSON.stringify(body), identity.current);
    setBusy(true);
    setError("");
    try {
      const created = await request<WorkspaceConversation>("POST", conversationsPath, { ...body, clientRequestId: identity.current.requestId });
      identity.current = null;
      setChosen([]);
      setName("");
      onCreated(created);
      onClose();
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const title = t("Neue Unterhaltung", "New conversation", "Nueva conversación");
  return (
    <ModalDialog className="workspace-create-dialog" title={title} onEscape={() => !busy && onClose()}>
      <h2>{title}</h2>
      <fieldset>
        <label>
          <input type="radio" name="workspace-chat-kind" checked={kind === "direct"} onChange={() => chooseKind("direct")} />
          {t("Direktchat", "Direct chat", "Chat directo")}
        </label>
        <label>
          <input type="radio" name="workspace-chat-kind" checked={kind === "group"} onChange={() => chooseKind("group")} />
          {t("Gruppenchat", "Group chat", "Chat de grupo")}
        </label>
      </fieldset>
      {kind === "group" && (
        <input
          type="text"
          value={name}
          maxLength={NAME_LIMIT}
          placeholder={t("Gruppenname", "Group name", "Nombre del grupo")}
          aria-label={t("Gruppenname", "Group name", "Nombre del grupo")}
          onChange={(event) => setName(event.target.value)}
        />
      )}
      <div className="workspace-create-dialog__members">
        {candidates.map(({ member, position }) => (
          <label key={member.membershipId}>
            <input
              type={kind === "direct" ? "radio" : "checkbox"}
              name="workspace-chat-member"
              checked={chosen.includes(member.membershipId)}
              onChange={(event) => toggle(member.membershipId, event.target.checked)}
            />
            {memberDisplayName(member, position)}
          </label>
        ))}
      </div>
      {error && (
        <p className="workspace-error" role="alert">
          {readableFailure(error, t)}
        </p>
      )}
      <footer>
        <button type="button" disabled={busy} onClick={onClose}>
          {t("Abbrechen", "Cancel", "Cancelar")}
        </button>
        <button type="button" className="primary" disabled={busy || !newConversationReady(kind, chosen, name)} onClick={() => void start()}>
          {t("Chat starten", "Start chat", "Iniciar chat")}
        </button>
      </footer>
    </ModalDialog>
  );
}
