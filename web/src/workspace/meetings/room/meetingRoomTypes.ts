import type { ReactNode } from "react";

import type { WorkspaceMembership } from "../../workspaceRecords";

// What the meetings service grants for joining a meeting's media room.
export interface MeetingJoinAuthority {
  meetingId: string;
  breakoutRoomId?: string | null;
  roomId: string;
  token: string;
  expiresAtUtc: string;
  roomSessionEndpoint: string;
  role: string;
  mediaPermissions: readonly string[];
}

export interface MeetingRoomParticipant {
  membershipId: string;
  role: string;
  response?: string;
  admissionStatus?: string;
  handRaisedAtUtc?: string | null;
}

export interface MeetingRoomRecording {
  recordingId: string;
  status: string;
}

export type AdmissionDecision = "admitted" | "rejected";

// Receives a renewed authority before the meetings screen keeps it; throws to refuse it.
export type RenewedAuthorityCallback = (next: MeetingJoinAuthority) => Promise<void>;

// The meetings screen's operations that the room calls.
export interface MeetingRoomOperations {
  refreshParticipants(): Promise<void>;
  refreshRecordings(): Promise<void>;
  setHandRaised(raised: boolean): Promise<void>;
  setAdmission(membershipId: string, decision: AdmissionDecision): Promise<void>;
  removeParticipant(membershipId: string): Promise<void>;
  startRecording(): Promise<void>;
  stopRecording(recordingId: string): Promise<void>;
  // `freshJoin`: the authority expired, so a new one is asked for as for a first join.
  renewAuthority(onRenewed: RenewedAuthorityCallback, options: { freshJoin: boolean }): Promise<MeetingJoinAuthority>;
  leave(): void;
}

export interface MeetingRoomProps {
  authority: MeetingJoinAuthority;
  membershipId: string;
  displayName: string;
  meetingTitle: string;
  workspaceName?: string | null;
  participants: readonly MeetingRoomParticipant[];
  recordings: readonly MeetingRoomRecording[];
  members: readonly WorkspaceMembership[];
  canManageRecording: boolean;
  canManageParticipants: boolean;
  operations: MeetingRoomOperations;
  // Live captions of the room, from their own feature.
  captions?: (room: MeetingCaptionsRoom) => MeetingCaptionsSlots;
}

// What the room gives the captions feature.
export interface MeetingCaptionsRoom {
  // Connected or reconnecting.
  live: boolean;
  authority: MeetingJoinAuthority;
  canManage: boolean;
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
