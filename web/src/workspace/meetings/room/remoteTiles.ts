import { firstText, isBag, listOf, listen } from "./sdkEvents";
import type { Bag } from "./sdkEvents";

export type TileKind = "screen" | "audio" | "camera";

export interface RemoteTile {
  id: string;
  peer: Bag;
  player: Bag & { attachTo: (element: HTMLVideoElement) => void };
  membershipId: string;
  label: string;
  kind: TileKind;
}

const appData = (value: Bag): Bag => (isBag(value.appData) ? value.appData : {});

export function tileKind(eventStreamName: unknown, player: Bag): TileKind {
  const data = appData(player);
  const name = firstText(eventStreamName, player.streamName, data.mediaSource, data.streamName).toLowerCase();
  if (name.includes("screen")) return "screen";
  if (name.includes("audio")) return "audio";
  return "camera";
}

// The player's peer, its number among the peers seen, the player and the event's stream name.
export function remoteTile(peer: Bag, peerNumber: number, player: Bag, streamName: unknown, fallbackId: string): RemoteTile | null {
  if (typeof player.attachTo !== "function") return null;
  const data = appData(peer);
  const kind = tileKind(streamName, player);
  const membershipId = firstText(peer.userId, data.membershipId, data.participantId, peer.id);
  const label =
    firstText(peer.displayName, data.displayName, data.userName, membershipId) || `Teilnehmer ${peerNumber}`;
  return {
    id: firstText(player.id) || fallbackId,
    peer,
    player: player as RemoteTile["player"],
    membershipId,
    label: kind === "screen" ? `${label} präsentiert` : label,
    kind,
  };
}

const playerOf = (payload: unknown): { player: Bag | null; streamName: unknown } => {
  if (isBag(payload) && isBag(payload.player)) return { player: payload.player, streamName: payload.streamName };
  return { player: isBag(payload) ? payload : null, streamName: undefined };
};

const peerOf = (payload: unknown): Bag | null =>
  isBag(payload) && isBag(payload.peer) ? payload.peer : isBag(payload) ? payload : null;

export { peerOf };

// Watches every peer of the meeting and their players; reports the tiles after each change.
export function trackRemoteTiles(meeting: unknown, onChange: (tiles: RemoteTile[]) => void): () => void {
  const tiles: RemoteTile[] = [];
  const peers = new Map<Bag, { number: number; stop: () => void }>();
  let peerCount = 0;
  let tileCount = 0;
  const report = () => onChange([...tiles]);

  const addPlayer = (peer: Bag, player: Bag | null, streamName: unknown) => {
    if (!player || tiles.some((tile) => tile.player === player)) return;
    if (typeof player.attachTo !== "function") return;
    const fallbackId = firstText(player.id) ? "" : `remote-${++tileCount}`;
    const tile = remoteTile(peer, peers.get(peer)?.number ?? 0, player, streamName, fallbackId);
    if (!tile) return;
    tiles.push(tile);
    report();
  };
  const removeWhere = (match: (tile: RemoteTile) => boolean) => {
    const before = tiles.length;
    for (let index = tiles.length - 1; index >= 0; index -= 1) if (match(tiles[index])) tiles.splice(index, 1);
    if (tiles.length !== before) report();
  };

  const watchPeer = (peer: Bag | null) => {
    if (!peer || peers.has(peer)) return;
    const entry = { number: ++peerCount, stop: () => {} };
    peers.set(peer, entry);
    const stops = [
      listen(peer, "playerAdded", (payload) => {
        const { player, streamName } = playerOf(payload);
        addPlayer(peer, player, streamName);
      }),
      listen(peer, "playerRemoved", (payload) => {
        const { player } = playerOf(payload);
        removeWhere((tile) => tile.player === player);
      }),
    ];
    entry.stop = () => stops.forEach((stop) => stop());
    for (const player of listOf(peer.players)) if (isBag(player)) addPlayer(peer, player, undefined);
  };
  const unwatchPeer = (peer: Bag | null) => {
    if (!peer) return;
    peers.get(peer)?.stop();
    peers.delete(peer);
    removeWhere((tile) => tile.peer === peer);
  };

  const stops = [
    listen(meeting, "peerAdded", (payload) => watchPeer(peerOf(payload))),
    listen(meeting, "peerRemoved", (payload) => unwatchPeer(peerOf(payload))),
  ];
  for (const peer of listOf((meeting as Bag | null)?.peers)) watchPeer(isBag(peer) ? peer : null);
  return () => {
    stops.forEach((stop) => stop());
    peers.forEach((entry) => entry.stop());
    peers.clear();
  };
}

// Initials: first letters of the first and last words, or the first two letters of one word.
export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  const letters = (word: string) => Array.from(word);
  if (words.length === 1) return letters(words[0]).slice(0, 2).join("").toUpperCase();
  return (letters(words[0])[0] + letters(words[words.length - 1])[0]).toUpperCase();
}
