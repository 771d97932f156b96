// Entry of the video client bundle: defines `VideoClient` once, even when loaded twice.
import { VideoClient } from "./VideoClient";

const scope = globalThis as unknown as { VideoClient?: unknown };
if (typeof scope.VideoClient !== "function") scope.VideoClient = VideoClient;
