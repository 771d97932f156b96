import { useCallback, useEffect, useState } from "react";

import { useLocale } from "../../shared/locale";
import { newRequestId } from "../../shared/navigation/navigation";
import { ScopedDrafts } from "../messages/scopedDrafts";
import { useSessionDrafts } from "../messages/sessionDrafts";
import type { WorkspaceAreaProps } from "../shell/areaProps";
import { useWorkspaces } from "../workspaceStore";
import { EMPTY_CHANNEL_DRAFT } from "./ChannelComposer";
import type { ChannelDraft } from "./ChannelComposer";
import { ChannelCreateDialog } from "./ChannelCreateDialog";
import { ChannelDirectory } from "./ChannelDirectory";
import { ChannelPane } from "./ChannelPane";
import { mayCreate } from "./channelRights";

export const INVITE_TEAM_KEY = "tavelo.workspace.inviteTeamId";

// The channel layout of the areas channels and teams: directory beside the open channel.
export function ChannelsArea({ area, onNavigate, linkedMessageTarget, onLinkedMessageHandled, channelUnread: unread }: WorkspaceAreaProps) {
  const { locale } = useLocale();
  const store = useWorkspaces();
  const { activeWorkspace, bootstrap, teams, channels, activeChannel, openChannel, typing } = store;
  const workspaceId = activeWorkspace?.workspaceId ?? "";
  const [paneShown, setPaneShown] = useState(activeChannel !== null);
  const [creating, setCreating] = useState<{ kind: "team" | "channel"; teamId?: string } | null>(null);
  // Drafts and chosen files per channel, kept for the session beyond this area.
  const drafts = useSessionDrafts("channel", () => new ScopedDrafts<ChannelDraft>(EMPTY_CHANNEL_DRAFT));

  const activeChannelId = activeChannel?.channelId;
  useEffect(() => {
    if (activeChannelId) setPaneShown(true);
  }, [activeChannelId]);
  useEffect(() => setCreating(null), [workspaceId]);

  const linkedMessageId =
    linkedMessageTarget?.workspaceId === workspaceId && linkedMessageTarget.workspaceEntityId === activeChannel?.channelId
      ? (linkedMessageTarget.messageId ?? null)
      : null;

  const inviteToTeam = useCallback(
    (teamId: string) => {
      try {
        sessionStorage.setItem(INVITE_TEAM_KEY, teamId);
      } catch {
        // Without session storage the invitation simply starts without a team.
      }
      onNavigate({ id: newRequestId(), section: "admin", workspaceId, workspaceArea: "admin" });
    },
    [onNavigate, workspaceId],
  );

  return (
    <div className="workspace-channels-layout" data-active={paneShown ? "true" : undefined}>
      <ChannelDirectory
        key={`${workspaceId}:${area}`}
        teams={teams}
        channels={channels.filter((c) => c.kind === "channel")}
        mode={area === "teams" ? "teams" : "channels"}
        activeChannelId={activeChannel?.channelId ?? null}
        locale={locale}
        canCreate={mayCreate(bootstrap)}
        canInvite={bootstrap?.capabilities?.includes("members.invite") === true}
        unread={unread}
        onSelect={(channel) => {
          setPaneShown(true);
          void openChannel(channel);
        }}
        onCreateTeam={() => setCreating({ kind: "team" })}
        onCreateChannel={(teamId) => setCreating({ kind: "channel", teamId })}
        onInviteToTeam={inviteToTeam}
      />
      <ChannelPane
        linkedMessageId={linkedMessageId}
        onLinkedMessageClosed={onLinkedMessageHandled}
        onBack={() => setPaneShown(false)}
        onOpenMeeting={(meetingId) => onNavigate({ id: newRequestId(), section: "meetings", workspaceId, workspaceArea: "meeting", workspaceEntityId: meetingId })}
        typing={typing}
        drafts={drafts}
      />
      {creating && <ChannelCreateDialog kind={creating.kind} teamId={creating.teamId} onClose={() => setCreating(null)} />}
    </div>
  );
}
