import { firstText, isBag, listOf, listen } from "./sdkEvents";
import type { Bag } from "./sdkEvents";
import { peerOf } from "./remoteTiles";

export interface PresentPeer {
  peer: Bag;
  id: string;
  membershipId: string;
  label: string;
}

export function presentPeer(peer: Bag, fallbackId: string): PresentPeer {
  const data = isBag(peer.appData) ? peer.appData : {};
  const membershipId = firstText(data.membershipId, data.participantId, peer.userId);
  return {
    peer,
    id: firstText(peer.peerId, peer.id) || fallbackId,
    membershipId,
    label: firstText(peer.displayName, data.displayName, data.userName, membershipId),
  };
}

// Lists the meeting's peers; peers the client knows internally but never announced are
// announced once.
export function trackPresence(meeting: unknown, onChange: (peers: PresentPeer[]) => void): () => void {
  const present: PresentPeer[] = [];
  let count = 0;
  const add = (peer: Bag | null) => {
    if (!peer || present.some((entry) => entry.peer === peer)) return;
    present.push(presentPeer(peer, `peer-${++count}`));
    onChange([...present]);
  };
  const remove = (peer: Bag | null) => {
    const index = present.findIndex((entry) => entry.peer === peer);
    if (index < 0) return;
    present.splice(index, 1);
    onChange([...present]);
  };
  const stops = [
    listen(meeting, "peerAdded", (payload) => add(peerOf(payload))),
    listen(meeting, "peerRemoved", (payload) => remove(peerOf(payload))),
  ];
  const call = meeting as Bag | null;
  const listed = listOf(call?.peers);
  for (const peer of listed) add(isBag(peer) ? peer : null);

  const pvc = isBag(call?.pvcCall) ? call.pvcCall : null;
  const inner = pvc && isBag(pvc._peer) ? pvc._peer.peers : null;
  const handleAddPeer = pvc?.handleAddPeer;
  if (inner instanceof Map && typeof handleAddPeer === "function") {
    for (const peer of inner.values()) {
      if (!listed.includes(peer)) (handleAddPeer as (payload: Bag) => void).call(pvc, { peer });
    }
  }
  return () => stops.forEach((stop) => stop());
}
