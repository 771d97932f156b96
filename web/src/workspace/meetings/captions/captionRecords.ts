// The records of a meeting's live transcription, as the Workspace API answers them.

export type TranscriptionLanguage = "de" | "en";

export interface Transcription {
  transcriptionId: string;
  language: TranscriptionLanguage;
  startedAtUtc: string;
}

export interface CaptionSegment {
  segmentId: string;
  speakerMembershipId: string;
  text: string;
  transcriptionId?: string;
  language?: TranscriptionLanguage;
  startedAtUtc?: string;
  endedAtUtc?: string;
}

// At most this many segments are held, oldest first.
export const MAX_HELD_SEGMENTS = 250;

// A posted segment replaces a held one with the same id and goes to the end; the oldest beyond
// the cap drop out.
export function withSegment(held: readonly CaptionSegment[], segment: CaptionSegment): CaptionSegment[] {
  const next = held.filter((entry) => entry.segmentId !== segment.segmentId);
  next.push(segment);
  return next.slice(-MAX_HELD_SEGMENTS);
}

// The language a new transcription gets from the system language: English for "en" and its
// regional forms, German for everything else.
export function transcriptionLanguage(systemLanguage: string): TranscriptionLanguage {
  const tag = systemLanguage.trim().toLowerCase();
  return tag === "en" || tag.startsWith("en-") || tag.startsWith("en_") ? "en" : "de";
}
