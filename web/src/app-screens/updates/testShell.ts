// A fake shell updater for tests: the feed's answer is a table entry, and download_and_install
// plays a list of progress events on the channel the page names before it answers.
import type { CommandArgs } from "../../shared/bridge";
import { installFakeBridge } from "../../shared/testing/fakeNativeBridge";
import type { CommandHandler } from "../../shared/testing/fakeNativeBridge";
import type { DownloadEvent } from "./updater";
import { UpdateStore } from "./updateStore";

export const LINUX_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 QtWebEngine/6.4.2";

export function offer(version: string, rawJson: Record<string, unknown> = {}, rid = 1) {
  return { rid, currentVersion: "0.1.104", version, date: null, body: null, rawJson: { version, ...rawJson } };
}

export function installUpdaterShell(handlers: Record<string, CommandHandler>, events: DownloadEvent[] = []) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const fake = installFakeBridge({
    "plugin:resources|close": () => null,
    "plugin:updater|download_and_install": (args: CommandArgs) => {
      for (const event of events) listeners.get(String(args.onEvent))?.(event);
      return null;
    },
    ...handlers,
  });
  window.__TAVELO__!.listen = <T,>(event: string, handler: (payload: T) => void) => {
    listeners.set(event, handler as (payload: unknown) => void);
    return () => listeners.delete(event);
  };
  return { fake, listeners };
}

export function storeFor(userAgent = LINUX_AGENT) {
  return new UpdateStore({
    native: () => window.__TAVELO__ ?? null,
    userAgent: () => userAgent,
    storage: () => localStorage,
  });
}
