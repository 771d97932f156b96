import { useCallback, useEffect, useState } from "react";

import { errorText } from "../../shared/bridge";
import { useLocale } from "../../shared/locale";
import { MessageMarkup } from "../../shared/markup";
import { readableFailure } from "../../shared/transportFailure";
import { workspacePath } from "../workspaceCommands";
import { useWorkspaces } from "../workspaceStore";
import type { WorkspaceMessage } from "../workspaceStore";
import { attachmentUrlLoader } from "./attachmentUrl";
import { MessageAttachmentCard } from "./MessageAttachmentCard";
import { ModalDialog } from "./ModalDialog";

export const LINKED_MESSAGE_UNAVAILABLE = "Die verlinkte Nachricht ist nicht verfügbar.";

export interface LinkedMessageDialogProps {
  workspaceId: string;
  channelId: string;
  messageId: string;
  onClose: () => void;
}

// Shows a message a link pointed at, with the message it answers.
export function LinkedMessageDialog({ workspaceId, channelId, messageId, onClose }: LinkedMessageDialogProps) {
  const { t, languageTag } = useLocale();
  const { workspaceRequest, bootstrap } = useWorkspaces();
  const [state, setState] = useState<{ message: WorkspaceMessage; parent: WorkspaceMessage | null } | null>(null);
  const [error, setError] = useState("");
  const [attempt, setAttempt] = useState(0);

  const read = useCallback(
    async (id: string) => {
      const message = await workspaceRequest<WorkspaceMessage>(
        "GET",
        `${workspacePath(workspaceId)}/channels/${encodeURIComponent(channelId)}/messages/${encodeURIComponent(id)}`,
      );
      if (message?.workspaceId !== workspaceId || message.channelId !== channelId || message.messageId !== id) {
        throw new Error(LINKED_MESSAGE_UNAVAILABLE);
      }
      return message;
    },
    [workspaceRequest, workspaceId, channelId],
  );

  useEffect(() => {
    let cancelled = false;
    setState(null);
    setError("");
    void (async () => {
      try {
        const message = await read(messageId);
        const parent = message.parentMessageId ? await read(message.parentMessageId) : null;
        if (!cancelled) setState({ message, parent });
      } catch (failure) {
        if (!cancelled) setError(errorText(failure));
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [read, messageId, attempt]);

  const members = bootstrap?.members ?? [];
  const loadUrl = attachmentUrlLoader(workspaceRequest, workspaceId);
  const show = (message: WorkspaceMessage) => (
    <article className="workspace-linked-message" data-message-id={message.messageId}>
      <header>
        <strong>
          {members.find((m) => m.membershipId === message.senderMembershipId)?.displayName?.trim() ||
            t("Teammitglied", "Team member", "Miembro del equipo")}
        </strong>{" "}
        <time dateTime={message.createdAtUtc}>{new Date(message.createdAtUtc).toLocaleString(languageTag)}</time>
      </header>
      {message.isDeleted ? (
        <p className="muted">{t("Diese Nachricht wurde gelöscht.", "This message was deleted.", "Este mensaje fue eliminado.")}</p>
      ) : (
        <>
          <MessageMarkup text={message.text} />
          {message.attachments?.map((attachment) => (
            <MessageAttachmentCard key={attachment.fileId} attachment={attachment} loadUrl={loadUrl} />
          ))}
        </>
      )}
    </article>
  );

  return (
    <ModalDialog className="workspace-channel-settings workspace-linked-message-dialog" title={t("Verlinkte Nachricht", "Linked message", "Mensaje enlazado")} onEscape={onClose}>
      <h2>{t("Verlinkte Nachricht", "Linked message", "Mensaje enlazado")}</h2>
      {error !== "" ? (
        <div role="alert">
          <p>{readableFailure(error, t)}</p>
          <button type="button" onClick={() => setAttempt((n) => n + 1)}>
            {t("Erneut versuchen", "Try again", "Intentar de nuevo")}
          </button>
        </div>
      ) : !state ? (
        <p role="status">{t("Nachricht wird geladen …", "Loading message…", "Cargando mensaje…")}</p>
      ) : (
        <>
          {state.parent && (
            <section role="group" aria-label={t("Antwort auf", "In reply to", "En respuesta a")}>
              <h3>{t("Antwort auf", "In reply to", "En respuesta a")}</h3>
              {show(state.parent)}
            </section>
          )}
          {show(state.message)}
        </>
      )}
      <footer>
        <button type="button" onClick={onClose}>
          {t("Zum Gespräch", "Back to conversation", "Volver a la conversación")}
        </button>
      </footer>
    </ModalDialog>
  );
}
