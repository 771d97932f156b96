import type { JoinedCall } from "../../shared/media/videoSdkLoader";

// Publishes the local stream as "main" for the kinds the call sends. The tracks keep their own
// `enabled`, so a microphone the user muted goes out muted.
export async function publishLocalStream(
  joined: JoinedCall,
  stream: MediaStream,
  { audio, video }: { audio: boolean; video: boolean },
): Promise<void> {
  const publisher = joined.pvcCall ?? joined;
  if (typeof publisher.setStream !== "function") throw new Error("The media client cannot publish a local stream.");
  const spec: Record<string, { streamProvider: { source: MediaStream } }> = {};
  if (audio) spec.audio = { streamProvider: { source: stream } };
  if (video) spec.video = { streamProvider: { source: stream } };
  await publisher.setStream("main", spec);
  if (audio) {
    if (typeof publisher.enableAudio !== "function") throw new Error("The media client cannot publish local audio.");
    await publisher.enableAudio("main", true, false, {});
  }
  if (video) {
    if (typeof publisher.enableVideo !== "function") throw new Error("The media client cannot publish local video.");
    await publisher.enableVideo("main", true, false, {});
  }
}
