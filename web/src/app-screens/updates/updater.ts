// The front end's client of the shell's updater facility. The shell fetches the feed, verifies
// each package's minisign signature against the configured key and installs it; this side only
// names the target, follows the progress events and releases handles.
import type { NativeBridge } from "../../shared/bridge";
import type { UpdateChannel } from "./updatePreferences";

export const CHECK_TIMEOUT_MS = 15_000;
export const ROLLBACK_REFUSED_TEXT = "Dieser Rollback ist nicht für die installierte Version freigegeben.";
export const INVALID_ANSWER_TEXT = "Der Updater hat unvollständig geantwortet.";

export type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdateHandle {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
  close(): Promise<void>;
}

interface CheckAnswer {
  rid?: unknown;
  currentVersion?: unknown;
  version?: unknown;
  date?: unknown;
  body?: unknown;
  rawJson?: unknown;
}

// The feed is published per operating system; each build asks for its own packages.
export function platformTarget(userAgent: string): string {
  if (userAgent.includes("Windows")) return "windows";
  if (userAgent.includes("Linux")) return "linux";
  return "darwin";
}

let nextChannel = 0;

function handleOf(native: NativeBridge, answer: CheckAnswer): UpdateHandle {
  const { rid, currentVersion, version } = answer;
  if (typeof rid !== "number" || typeof currentVersion !== "string" || typeof version !== "string") {
    throw new Error(INVALID_ANSWER_TEXT);
  }
  const raw = answer.rawJson;
  return {
    rid,
    currentVersion,
    version,
    date: typeof answer.date === "string" ? answer.date : null,
    body: typeof answer.body === "string" ? answer.body : null,
    rawJson: typeof raw === "object" && raw !== null && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {},
    async downloadAndInstall(onEvent) {
      nextChannel += 1;
      const channel = `tavelo-update-download-${nextChannel}`;
      // Subscribed before the call, so the first event is not missed.
      const stop = native.listen<DownloadEvent>(channel, onEvent);
      try {
        await native.invoke("plugin:updater|download_and_install", { rid, onEvent: channel });
      } finally {
        stop();
      }
    },
    async close() {
      await native.invoke("plugin:resources|close", { rid });
    },
  };
}

// One request to the feed: the offered update's handle, or null when nothing is offered.
export async function checkChannel(
  native: NativeBridge,
  channel: UpdateChannel,
  userAgent: string,
): Promise<UpdateHandle | null> {
  const answer = await native.invoke<CheckAnswer | null>("plugin:updater|check", {
    target: `${channel}-${platformTarget(userAgent)}`,
    allowDowngrades: channel === "rollback",
    timeout: CHECK_TIMEOUT_MS,
  });
  if (answer === null || answer === undefined) return null;
  const handle = handleOf(native, answer);
  // A rollback is cleared for one starting version only.
  if (channel === "rollback" && handle.rawJson.rollback_from !== handle.currentVersion) {
    await handle.close().catch(() => {});
    throw new Error(ROLLBACK_REFUSED_TEXT);
  }
  return handle;
}
