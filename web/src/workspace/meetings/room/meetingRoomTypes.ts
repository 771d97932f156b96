import type { ReactNode } from "react";

import type { WorkspaceMembership } from "../../workspaceRecords";
import type { MeetingJoinAuthority, MeetingParticipant, MeetingRecording } from "../meetingRecords";

export type { MeetingJoinAuthority };

export type AdmissionDecision = "admitted" | "rejected";

// Receives a renewed authority before the meetings screen keeps it; throws to refuse it.
export type RenewedAuthorityCallback = (next: MeetingJoinAuthority) => Promise<void>;

// The meetings screen's operations that the room calls.
export interface MeetingRoomOperations {
  refreshParticipants(): Promise<unknown>;
  refreshRecordings(): Promise<unknown>;
  setHandRaised(raised: boolean): Promise<unknown>;
  setAdmission(membershipId: string, decision: AdmissionDecision): Promise<unknown>;
  removeParticipant(membershipId: string): Promise<unknown>;
  startRecording(): Promise<unknown>;
  stopRecording(recordingId: string): Promise<unknown>;
  // `freshJoin`: the authority expired, so a new one is asked for as for a first join.
  renewAuthority(onRenewed: RenewedAuthorityCallback, freshJoin?: boolean): Promise<MeetingJoinAuthority>;
  leave(): void;
}

export interface MeetingRoomProps {
  authority: MeetingJoinAuthority;
  membershipId: string;
  displayName: string;
  meetingTitle: string;
  workspaceName?: string | null;
  participants: readonly MeetingParticipant[];
  recordings: readonly MeetingRecording[];
  members: readonly WorkspaceMembership[];
  canManageRecording: boolean;
  canManageParticipants: boolean;
  operations: MeetingRoomOperations;
  // Live captions of the room, from their own feature: a hook the room calls on every render
  // (with null before it has a session).
  captions?: (room: MeetingCaptionsRoom | null) => MeetingCaptionsSlots;
}

// What the room gives the captions feature.
export interface MeetingCaptionsRoom {
  // Connected or reconnecting.
  live: boolean;
  authority: MeetingJoinAuthority;
  canManage: boolean;
  // The own microphone is on: own-voice captions listen only then.
  micOn: boolean;
  panelOpen: boolean;
  togglePanel(): void;
  showError(text: string): void;
  // Called by every tear-down of the connection (own speech recognition stops there).
  onTeardown(stop: () => void): () => void;
}

export interface MeetingCaptionsSlots {
  overlay?: ReactNode;
  panel?: ReactNode;
  controls?: ReactNode;
}
