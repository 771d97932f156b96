import { MeetingPublisherRollbackError } from "../room/meetingErrors";

type StreamSpec = Record<string, { streamProvider: { source: MediaStream } }>;

// The calls of the meeting's publisher that publishing relies on.
export interface MeetingPublisher {
  getStream?: (name: string) => unknown;
  setStream?: (name: string, spec: StreamSpec) => unknown;
  enableAudio?: (name: string, on: boolean, force: boolean, options: Record<string, unknown>) => unknown;
  enableVideo?: (name: string, on: boolean, force: boolean, options: Record<string, unknown>) => unknown;
  disableVideo?: (name: string) => unknown;
}

export function publisherOf(meeting: unknown): MeetingPublisher | null {
  if (typeof meeting !== "object" || meeting === null) return null;
  const pvcCall = (meeting as { pvcCall?: unknown }).pvcCall;
  return (typeof pvcCall === "object" && pvcCall !== null ? pvcCall : meeting) as MeetingPublisher;
}

export interface PublishFlags {
  audio: boolean;
  video: boolean;
}

export interface RepublishGuard {
  // Throws once the room was left, the media generation moved or the publisher changed.
  check(): void;
}

const appData = (mediaSource: string) => ({ appData: { mediaSource, streamName: "main" } });

// Replaces the published "main" stream with the given one. Returns whether the publisher was
// touched, which is what a rollback must undo.
async function publishMain(
  publisher: MeetingPublisher,
  stream: MediaStream | null,
  flags: PublishFlags,
  guard: RepublishGuard,
  touched: { value: boolean },
): Promise<void> {
  const { getStream, setStream, enableAudio, enableVideo } = publisher;
  if (typeof getStream !== "function" || typeof setStream !== "function" || typeof enableAudio !== "function" || typeof enableVideo !== "function") {
    throw new Error("Der Medienclient unterstützt keinen sicheren Gerätewechsel.");
  }
  guard.check();
  const existing = (await getStream.call(publisher, "main")) as { close?: () => unknown } | null | undefined;
  const audio = stream?.getAudioTracks() ?? [];
  const video = stream?.getVideoTracks() ?? [];
  if (!existing && audio.length === 0 && video.length === 0) return;
  touched.value = true;
  guard.check();
  if (existing && typeof existing.close === "function") await existing.close();
  if (!stream || (audio.length === 0 && video.length === 0)) return;
  for (const track of audio) track.enabled = flags.audio;
  for (const track of video) track.enabled = flags.video;
  const spec: StreamSpec = {};
  if (audio.length) spec.audio = { streamProvider: { source: stream } };
  if (video.length) spec.video = { streamProvider: { source: stream } };
  guard.check();
  await setStream.call(publisher, "main", spec);
  if (audio.length) {
    guard.check();
    await enableAudio.call(publisher, "main", true, false, appData("microphone"));
  }
  if (video.length) {
    guard.check();
    await enableVideo.call(publisher, "main", true, false, appData("camera"));
  }
}

// Publishes the stream as "main"; a failure after the publisher was touched puts the
// previous stream (or none) back, and when that fails too the rollback error stands.
export async function republish(
  publisher: MeetingPublisher,
  stream: MediaStream | null,
  flags: PublishFlags,
  guard: RepublishGuard,
  previous: { stream: MediaStream | null; flags: PublishFlags },
): Promise<void> {
  const touched = { value: false };
  try {
    await publishMain(publisher, stream, flags, guard, touched);
  } catch (error) {
    if (!touched.value) throw error;
    try {
      await publishMain(publisher, previous.stream, previous.flags, guard, { value: false });
    } catch {
      throw new MeetingPublisherRollbackError();
    }
    throw error;
  }
}
