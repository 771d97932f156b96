// The Workspace API calls of a meeting's live transcription.
import type { WorkspaceRequestFn } from "../../files/filesApi";
import { meetingPath } from "../joinAuthority";
import { meetingsBasePath } from "../meetingsApi";
import { MAX_HELD_SEGMENTS } from "./captionRecords";
import type { CaptionSegment, Transcription, TranscriptionLanguage } from "./captionRecords";

export interface CaptionsTarget {
  request: WorkspaceRequestFn;
  workspaceId: string;
  meetingId: string;
}

const transcriptionsPath = ({ workspaceId, meetingId }: CaptionsTarget) =>
  `${meetingPath(meetingsBasePath(workspaceId), meetingId)}/transcriptions`;
const transcriptionPath = (target: CaptionsTarget, transcriptionId: string) =>
  `${transcriptionsPath(target)}/${encodeURIComponent(transcriptionId)}`;

export async function readActiveTranscription(target: CaptionsTarget): Promise<Transcription | null> {
  const reply = await target.request<{ active?: Transcription | null } | null>("GET", `${transcriptionsPath(target)}/active`);
  return reply?.active ?? null;
}

// The latest segments, oldest first (the service answers newest first).
export async function readSegments(target: CaptionsTarget, transcriptionId: string): Promise<CaptionSegment[]> {
  const reply = await target.request<{ items?: CaptionSegment[] } | null>(
    "GET",
    `${transcriptionPath(target, transcriptionId)}/segments?limit=${MAX_HELD_SEGMENTS}`,
  );
  return Array.isArray(reply?.items) ? reply.items.slice(0, MAX_HELD_SEGMENTS).reverse() : [];
}

export function startTranscription(target: CaptionsTarget, language: TranscriptionLanguage): Promise<Transcription> {
  return target.request<Transcription>("POST", transcriptionsPath(target), {
    language,
    participantNoticeConfirmed: true,
    clientRequestId: crypto.randomUUID(),
  });
}

export async function stopTranscription(target: CaptionsTarget, transcriptionId: string): Promise<void> {
  await target.request("POST", `${transcriptionPath(target, transcriptionId)}/stop`, { clientRequestId: crypto.randomUUID() });
}

export interface SpokenText {
  text: string;
  startedAtUtc: string;
  endedAtUtc: string;
}

export function postSegment(target: CaptionsTarget, transcription: Transcription, spoken: SpokenText): Promise<CaptionSegment> {
  return target.request<CaptionSegment>("POST", `${transcriptionPath(target, transcription.transcriptionId)}/segments`, {
    transcriptionId: transcription.transcriptionId,
    language: transcription.language,
    text: spoken.text,
    startedAtUtc: spoken.startedAtUtc,
    endedAtUtc: spoken.endedAtUtc,
    ownVoiceConsentConfirmed: true,
    clientRequestId: crypto.randomUUID(),
  });
}
