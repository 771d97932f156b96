import { describe, expect, it } from "vitest";

import { FakeEmitter, FakeMeeting } from "./fakeVideoClient";
import { effectiveLayout, focusedTile } from "./focusLayout";
import { initialsOf, tileKind, trackRemoteTiles } from "./remoteTiles";
import type { RemoteTile } from "./remoteTiles";

const player = (fields: Record<string, unknown> = {}) => ({ attachTo: () => {}, ...fields });

describe("remote tiles", () => {
  it.each([
    ["the event's stream name first", "screen-1", { streamName: "main" }, "screen"],
    ["the player's stream name", undefined, { streamName: "Audio-Only" }, "audio"],
    ["the media source of the player's data", " ", { appData: { mediaSource: "screen", streamName: "main" } }, "screen"],
    ["camera otherwise", undefined, {}, "camera"],
  ])("take their kind from %s", (_case, eventName, fields, kind) => {
    expect(tileKind(eventName, fields)).toBe(kind);
  });

  it("follow peers and players as they come and go, labelled from the peer", () => {
    const meeting = new FakeMeeting();
    const early = Object.assign(new FakeEmitter(), { userId: "mem-2", displayName: "Lena Vogt", players: [player({ id: "p1" })] });
    meeting.peers = [early];
    let tiles: RemoteTile[] = [];
    const stop = trackRemoteTiles(meeting, (next) => (tiles = next));
    expect(tiles.map((tile) => [tile.id, tile.label, tile.membershipId, tile.kind])).toEqual([["p1", "Lena Vogt", "mem-2", "camera"]]);

    const late = Object.assign(new FakeEmitter(), { appData: { participantId: "mem-3" }, players: [] });
    meeting.emit("peerAdded", { peer: late });
    const screen = player({ id: "p2" });
    late.emit("playerAdded", { player: screen, streamName: "screen" });
    late.emit("playerAdded", player({ streamName: "main" }));
    late.emit("playerAdded", { streamName: "main", player: { id: "no-attach" } });
    expect(tiles.map((tile) => [tile.id, tile.label, tile.kind])).toEqual([
      ["p1", "Lena Vogt", "camera"],
      ["p2", "mem-3 präsentiert", "screen"],
      ["remote-1", "mem-3", "camera"],
    ]);
    late.emit("playerRemoved", { player: screen });
    meeting.emit("peerRemoved", early);
    expect(tiles.map((tile) => tile.id)).toEqual(["remote-1"]);
    stop();
  });

  it("a remote screen takes the focus and forces the focus layout", () => {
    const tile = (id: string, kind: RemoteTile["kind"]) => ({ id, kind }) as RemoteTile;
    const tiles = [tile("a", "audio"), tile("c", "camera"), tile("s", "screen")];
    expect(focusedTile(null, tiles, false)).toBe("s");
    expect(effectiveLayout("grid", tiles)).toBe("focus");
    expect(focusedTile("c", tiles, false)).toBe("c");
    expect(focusedTile("local-screen", tiles, false)).toBe("s");
    expect(focusedTile(null, tiles.slice(0, 2), false)).toBe("c");
    expect(effectiveLayout("grid", tiles.slice(0, 2))).toBe("grid");
    expect(focusedTile(null, [tile("a", "audio")], false)).toBe("local-camera");
  });

  it.each([
    ["Lena Maria Vogt", "LV"],
    ["lena", "LE"],
    ["  ", "?"],
  ])("initials of %j are %s", (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });
});
