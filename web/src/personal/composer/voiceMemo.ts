// Voice memo helpers: the recording type, the rounded duration and the file name.

const MEMO_TYPES = ["audio/webm;codecs=opus", "audio/mp4", "audio/webm"] as const;

// The first supported type, or "" for the recorder's own default.
export function memoRecordingType(isSupported: (type: string) => boolean): string {
  return MEMO_TYPES.find((type) => isSupported(type)) ?? "";
}

// Whole seconds, rounded, at least 1: a memo under half a second counts one second.
export const memoDurationSeconds = (startedAt: number, stoppedAt: number) =>
  Math.max(1, Math.round((stoppedAt - startedAt) / 1000));

export const memoContentType = (audioType: string) => audioType.split(";")[0].trim() || "audio/webm";

export const memoFileName = (audioType: string, now: number) =>
  `tavelo-memo-${now}${audioType.includes("mp4") ? ".m4a" : ".webm"}`;
