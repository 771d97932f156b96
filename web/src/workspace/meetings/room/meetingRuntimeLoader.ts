import { VIDEO_SDK_URL } from "../../../shared/media/videoSdkLoader";
import type { VideoClientConstructor } from "../../../shared/media/videoSdkLoader";

const MARKER = "data-workspace-meeting-runtime";

let shared: Promise<VideoClientConstructor> | null = null;

function exposedConstructor(): VideoClientConstructor {
  const global = (window as unknown as { VideoClient?: unknown }).VideoClient;
  if (typeof global === "function") return global as VideoClientConstructor;
  const member = (global as { VideoClient?: unknown } | null | undefined)?.VideoClient;
  if (typeof member === "function") return member as VideoClientConstructor;
  throw new Error("Der Medienclient ist unvollständig.");
}

function load(): Promise<VideoClientConstructor> {
  const existing = document.querySelector<HTMLScriptElement>(`script[${MARKER}="true"]`);
  if (existing?.dataset.loaded === "true") return Promise.resolve().then(exposedConstructor);
  const script = existing ?? document.createElement("script");
  return new Promise<void>((resolve, reject) => {
    script.addEventListener("load", () => {
      script.dataset.loaded = "true";
      resolve();
    });
    script.addEventListener("error", () => reject(new Error("Der Medienclient konnte nicht geladen werden.")));
    if (!existing) {
      script.async = true;
      script.src = VIDEO_SDK_URL;
      script.setAttribute(MARKER, "true");
      document.head.appendChild(script);
    }
  }).then(exposedConstructor);
}

// One shared load for the page; a failure is forgotten with its script, so the next join
// loads afresh.
export function loadMeetingRuntime(): Promise<VideoClientConstructor> {
  if (!shared) {
    const attempt = load();
    shared = attempt;
    attempt.catch(() => {
      if (shared === attempt) shared = null;
      document.querySelector(`script[${MARKER}="true"]`)?.remove();
    });
  }
  return shared;
}
