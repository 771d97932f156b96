import { useEffect, useRef, useState } from "react";

import { initialsOf } from "./remoteTiles";
import type { RemoteTile } from "./remoteTiles";

type SinkElement = HTMLVideoElement & { setSinkId?: (id: string) => Promise<void> };

export interface RemoteTileViewProps {
  tile: RemoteTile;
  name: string;
  speaker: string | null;
  focused: boolean;
  focusLabel: string;
  onFocus: () => void;
}

// One remote player in its own video element; the initials stand in for a missing picture.
export function RemoteTileView({ tile, name, speaker, focused, focusLabel, onFocus }: RemoteTileViewProps) {
  const video = useRef<SinkElement | null>(null);
  const [width, setWidth] = useState(0);

  useEffect(() => {
    const element = video.current;
    if (!element) return;
    tile.player.attachTo(element);
    element.muted = false;
    void Promise.resolve(element.play?.()).catch(() => {});
    const measure = () => setWidth(element.videoWidth);
    element.addEventListener("resize", measure);
    element.addEventListener("loadedmetadata", measure);
    return () => {
      element.removeEventListener("resize", measure);
      element.removeEventListener("loadedmetadata", measure);
      element.srcObject = null;
    };
  }, [tile.player]);

  // No choice is the system device (""), also after a chosen speaker failed.
  useEffect(() => {
    const element = video.current;
    if (!element || typeof element.setSinkId !== "function") return;
    void element.setSinkId(speaker ?? "").catch(() => {});
  }, [speaker]);

  const avatar = tile.kind === "audio" || width === 0;
  return (
    <figure
      className={`meeting-tile meeting-tile--${tile.kind}${focused ? " meeting-tile--focused" : ""}`}
      data-tile-id={tile.id}
      data-kind={tile.kind}
    >
      <video ref={video} className="meeting-tile__video" autoPlay playsInline hidden={avatar} />
      {avatar ? (
        <span className="meeting-tile__avatar" aria-hidden="true">
          {initialsOf(name)}
        </span>
      ) : null}
      <figcaption className="meeting-tile__name">{name}</figcaption>
      <button type="button" className="meeting-tile__focus" aria-label={focusLabel} onClick={onFocus} />
    </figure>
  );
}
