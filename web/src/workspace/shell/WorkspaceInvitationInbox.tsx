// Pending workspace invitations, with the one a deep link opened first. Accepting joins and
// opens the workspace; a retry after a failure sends the same clientRequestId.
import { useEffect, useRef, useState } from "react";

import { useLocale } from "../../shared/locale";
import { useWorkspaces, workspaceErrorText } from "../workspaceStore";
import type { WorkspaceInvitation } from "../workspaceStore";

export interface InvitationTarget {
  workspaceId: string;
  invitationId: string;
}

export interface WorkspaceInvitationInboxProps {
  target?: InvitationTarget | null;
  onHandled: () => void;
}

// An invitation without an expiry does not expire.
function acceptable(invitation: WorkspaceInvitation, now: number): boolean {
  if (invitation.acceptedAtUtc || invitation.revokedAtUtc) return false;
  if (invitation.expiresAtUtc == null) return true;
  return Date.parse(invitation.expiresAtUtc) > now;
}

export function WorkspaceInvitationInbox({ target, onHandled }: WorkspaceInvitationInboxProps) {
  const { t } = useLocale();
  const { pendingInvitations, previewInvitation, acceptInvitation } = useWorkspaces();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [preview, setPreview] = useState<WorkspaceInvitation | null>(null);
  const requestIds = useRef(new Map<string, string>());
  const previewSeq = useRef(0);
  const targetWorkspace = target?.workspaceId;
  const targetInvitation = target?.invitationId;

  useEffect(() => {
    const seq = ++previewSeq.current;
    setPreview(null);
    setError("");
    if (!targetWorkspace || !targetInvitation) return;
    setBusy(true);
    previewInvitation(targetWorkspace, targetInvitation)
      .then(
        (invitation) => {
          if (seq === previewSeq.current) setPreview(invitation);
        },
        (failure: unknown) => {
          if (seq === previewSeq.current) setError(workspaceErrorText(failure));
        },
      )
      .finally(() => {
        if (seq === previewSeq.current) setBusy(false);
      });
  }, [targetWorkspace, targetInvitation, previewInvitation]);

  const listed = preview
    ? [preview, ...pendingInvitations.filter((item) => item.invitationId !== preview.invitationId)]
    : pendingInvitations;
  if (listed.length === 0 && !target) return null;

  const accept = async (invitation: WorkspaceInvitation) => {
    setBusy(true);
    setError("");
    let id = requestIds.current.get(invitation.invitationId);
    if (!id) {
      id = crypto.randomUUID();
      requestIds.current.set(invitation.invitationId, id);
    }
    try {
      await acceptInvitation(invitation, id);
      if (invitation.invitationId === targetInvitation && invitation.workspaceId === targetWorkspace) onHandled();
    } catch (failure) {
      setError(workspaceErrorText(failure));
    } finally {
      setBusy(false);
    }
  };

  const now = Date.now();
  return (
    <section className="workspace-invitation-inbox" aria-label={t("Workspace-Einladungen", "Workspace invitations", "Invitaciones a workspaces")}>
      {busy && listed.length === 0 ? (
        <p role="status">{t("Einladung wird geladen …", "Loading invitation…", "Cargando invitación…")}</p>
      ) : null}
      <ul>
        {listed.map((invitation) => (
          <li key={invitation.invitationId} className="workspace-invitation">
            <strong>{invitation.workspaceName}</strong>
            <span className="muted">{(invitation.teams ?? []).map((team) => team.name).join(" · ")}</span>
            <button
              type="button"
              className="primary-button"
              disabled={busy || !acceptable(invitation, now)}
              onClick={() => void accept(invitation)}
            >
              {busy ? t("Wird angenommen …", "Accepting…", "Aceptando…") : t("Einladung annehmen", "Accept invitation", "Aceptar invitación")}
            </button>
          </li>
        ))}
      </ul>
      {error ? (
        <p className="workspace-error" role="alert">
          {error}
        </p>
      ) : null}
      {target ? (
        <button type="button" className="secondary-button" disabled={busy} onClick={onHandled}>
          {t("Schließen", "Close", "Cerrar")}
        </button>
      ) : null}
    </section>
  );
}
