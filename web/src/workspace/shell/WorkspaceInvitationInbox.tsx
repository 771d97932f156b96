// Pending workspace invitations, with the one a deep link opened first. Accepting joins and
// opens the workspace; a retry after a failure sends the same clientRequestId.
import { useEffect, useRef, useState } from "react";

import { useSingleFlight } from "../../shared/async/useSingleFlight";
import { useTaskScope } from "../../shared/async/useTaskScope";

import { useLocale } from "../../shared/locale";
import { useWorkspaces } from "../workspaceStore";
import { useShownFailure } from "../useShownFailure";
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
  const [error, setError] = useState("");
  // The preview with the target it was read for; a changed or cleared target shows none.
  const [preview, setPreview] = useState<{ key: string; invitation: WorkspaceInvitation | null; loading: boolean }>({
    key: "",
    invitation: null,
    loading: false,
  });
  const requestIds = useRef(new Map<string, string>());
  const targetWorkspace = target?.workspaceId;
  const targetInvitation = target?.invitationId;
  const targetKey = targetWorkspace && targetInvitation ? JSON.stringify([targetWorkspace, targetInvitation]) : "";
  const previews = useTaskScope(targetKey);
  const actions = useSingleFlight();
  const failureText = useShownFailure();

  useEffect(() => {
    setError("");
    setPreview({ key: targetKey, invitation: null, loading: targetKey !== "" });
    if (!targetWorkspace || !targetInvitation) return;
    void previews
      .run(() => previewInvitation(targetWorkspace, targetInvitation))
      .then(
        (answer) => {
          if (answer.current) setPreview({ key: targetKey, invitation: answer.value, loading: false });
        },
        (failure: unknown) => {
          setError(failureText(failure));
          setPreview({ key: targetKey, invitation: null, loading: false });
        },
      );
  }, [targetKey, targetWorkspace, targetInvitation, previewInvitation, previews, failureText]);

  const shown = preview.key === targetKey ? preview : { invitation: null, loading: targetKey !== "" };
  const busy = shown.loading || actions.isBusy("accept");
  const previewed = shown.invitation;
  const listed = previewed
    ? [previewed, ...pendingInvitations.filter((item) => item.invitationId !== previewed.invitationId)]
    : pendingInvitations;
  if (listed.length === 0 && !target) return null;

  const accept = (invitation: WorkspaceInvitation) =>
    void actions.run("accept", async (run) => {
      setError("");
      let id = requestIds.current.get(invitation.invitationId);
      if (!id) {
        id = crypto.randomUUID();
        requestIds.current.set(invitation.invitationId, id);
      }
      try {
        // Joining must reach the service whatever happens on screen meanwhile.
        await acceptInvitation(invitation, id);
        if (run.isCurrent() && invitation.invitationId === targetInvitation && invitation.workspaceId === targetWorkspace) onHandled();
      } catch (failure) {
        if (run.isCurrent()) setError(failureText(failure));
      }
    });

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
              onClick={() => accept(invitation)}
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
