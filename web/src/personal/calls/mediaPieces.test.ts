import { describe, expect, it, vi } from "vitest";

import { attachRemote } from "./remoteAttachment";
import { loadVideoSdk } from "../../shared/media/videoSdkLoader";

type Handler = (payload: Record<string, unknown>) => void;

function emitter<T extends object>(extra: T) {
  const handlers = new Map<string, Set<Handler>>();
  return Object.assign(extra, {
    on: (event: string, handler: Handler) => void (handlers.get(event) ?? handlers.set(event, new Set()).get(event)!).add(handler),
    off: (event: string, handler: Handler) => void handlers.get(event)?.delete(handler),
    fire: (event: string, payload: Record<string, unknown>) => handlers.get(event)?.forEach((handler) => handler(payload)),
    count: () => [...handlers.values()].reduce((sum, set) => sum + set.size, 0),
  });
}

describe("remote attachment", () => {
  it("attaches existing and added main players only, and empties the element when the main one leaves", () => {
    const element = document.createElement("video");
    element.play = vi.fn(async () => {});
    const attached: string[] = [];
    const player = (name: string) => ({ attachTo: () => attached.push(name) });
    const first = player("existing");
    const peer = emitter({ players: [first] });
    const call = emitter({ peers: [peer], dispose: () => {} });
    const detach = attachRemote(call as never, element);
    expect(attached).toEqual(["existing"]);

    peer.fire("playerAdded", { player: player("screen"), streamName: "screen" });
    const main = player("main");
    peer.fire("playerAdded", { player: main, streamName: " " });
    expect(attached).toEqual(["existing", "main"]);
    expect(element.muted).toBe(false);

    const later = emitter({ players: [player("late peer")] });
    call.fire("peerAdded", { peer: later });
    call.fire("peerAdded", { peer: later });
    expect(attached).toEqual(["existing", "main", "late peer"]);

    detach();
    expect(call.count() + peer.count() + later.count()).toBe(0);
  });
});

describe("video SDK loader", () => {
  it("fails once for a missing script and keeps failing without loading it again", async () => {
    const url = "/call/vendor/missing.js";
    const first = loadVideoSdk(url);
    const script = document.head.querySelector<HTMLScriptElement>(`script[data-fenro-src="${url}"]`)!;
    script.dispatchEvent(new Event("error"));
    await expect(first).rejects.toThrow(`Failed to load script ${url}`);
    await expect(loadVideoSdk(url)).rejects.toThrow(`Failed to load script ${url}`);
    expect(document.head.querySelectorAll(`script[data-fenro-src="${url}"]`)).toHaveLength(1);
  });

  it("names the media service when the script exposes no VideoClient", async () => {
    const url = "/call/vendor/empty.js";
    const loading = loadVideoSdk(url);
    document.head.querySelector(`script[data-fenro-src="${url}"]`)!.dispatchEvent(new Event("load"));
    await expect(loading).rejects.toThrow(/VideoClient runtime was not exposed by the media service media\.fenro\.cloud/);
  });
});
