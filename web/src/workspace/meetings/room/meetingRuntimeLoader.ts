import { VideoSdkLoadError, loadVideoSdk } from "../../../shared/media/videoSdkLoader";
import type { VideoClientConstructor } from "../../../shared/media/videoSdkLoader";

// The video client through the page's one loader; a failed load is tried afresh by the next
// join, and its failure is told in the room's words.
export async function loadMeetingRuntime(): Promise<VideoClientConstructor> {
  try {
    return await loadVideoSdk(undefined, { retryFailed: true });
  } catch (failure) {
    const incomplete = failure instanceof VideoSdkLoadError && failure.reason === "incomplete";
    throw new Error(incomplete ? "Der Medienclient ist unvollständig." : "Der Medienclient konnte nicht geladen werden.");
  }
}
