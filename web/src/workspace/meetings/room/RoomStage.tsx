import type { ReactNode } from "react";

import { useLocale } from "../../../shared/locale";
import { LOCAL_CAMERA, LOCAL_SCREEN } from "./focusLayout";
import type { MeetingLayout } from "./focusLayout";
import { LocalVideo, hasLiveVideo } from "./LocalVideo";
import type { MeetingRoomState } from "./meetingRoomSession";
import { RemoteTileView } from "./RemoteTileView";
import { initialsOf } from "./remoteTiles";
import type { RemoteTile } from "./remoteTiles";
import type { PresentPeer } from "./presence";

export interface RoomStageProps {
  state: MeetingRoomState;
  layout: MeetingLayout;
  focused: string;
  tileName: (tile: RemoteTile) => string;
  listenerName: (peer: PresentPeer, position: number) => string;
  onFocus: (id: string) => void;
  overlay?: ReactNode;
}

export function RoomStage({ state, layout, focused, tileName, listenerName, onFocus, overlay }: RoomStageProps) {
  const { t } = useLocale();
  const { media, tiles, peers } = state;
  const withTile = new Set(tiles.map((tile) => tile.peer));
  const listeners = peers.filter((peer) => !withTile.has(peer.peer));
  const count = tiles.length + listeners.length + 1 + (media.sharing ? 1 : 0);
  const cameraPicture = media.camOn && hasLiveVideo(media.localStream);
  // The captions go below the tiles, not over them: laid over the stage they covered the
  // names at the tiles' foot.
  return (
    <>
      <section className="meeting-stage" data-layout={layout} data-count={count}>
        {media.sharing ? (
          <figure className={`meeting-tile meeting-tile--screen${focused === LOCAL_SCREEN ? " meeting-tile--focused" : ""}`} data-tile-id={LOCAL_SCREEN}>
            <LocalVideo stream={media.screenStream} className="meeting-tile__video" />
            <figcaption className="meeting-tile__name">{t("Du präsentierst", "You are presenting", "Estás presentando")}</figcaption>
          </figure>
        ) : null}
        <figure className={`meeting-tile meeting-tile--own${focused === LOCAL_CAMERA ? " meeting-tile--focused" : ""}`} data-tile-id={LOCAL_CAMERA}>
          <LocalVideo stream={cameraPicture ? media.localStream : null} className="meeting-tile__video" />
          {cameraPicture ? null : <span className="meeting-tile__avatar" aria-hidden="true">{initialsOf(t("Du", "You", "Tú"))}</span>}
          <figcaption className="meeting-tile__name">
            {t("Du", "You", "Tú")}
            {media.micOn ? null : <span className="meeting-tile__muted" aria-label={t("Stumm", "Muted", "Silenciado")} />}
          </figcaption>
        </figure>
        {tiles.map((tile) => {
          const name = tileName(tile);
          return (
            <RemoteTileView
              key={tile.id}
              tile={tile}
              name={name}
              speaker={media.chosen.speaker}
              focused={focused === tile.id}
              focusLabel={t(`${name} fokussieren`, `Focus ${name}`, `Enfocar a ${name}`)}
              onFocus={() => onFocus(tile.id)}
            />
          );
        })}
        {listeners.map((peer, index) => {
          const name = listenerName(peer, index + 1);
          return (
            <figure key={peer.id} className="meeting-tile meeting-tile--listener" data-tile-id={peer.id}>
              <span className="meeting-tile__avatar" aria-hidden="true">{initialsOf(name)}</span>
              <figcaption className="meeting-tile__name">
                {name}
                <span className="meeting-tile__muted" aria-label={t("Stumm", "Muted", "Silenciado")} />
              </figcaption>
            </figure>
          );
        })}
        {peers.length === 0 ? (
          <div className="meeting-stage__alone">
            <strong>{t("Du bist im Raum", "You are in the room", "Estás en la sala")}</strong>
            <p>
              {t(
                "Weitere Teilnehmer erscheinen automatisch, sobald sie beitreten.",
                "Other participants appear automatically when they join.",
                "Los demás participantes aparecerán automáticamente cuando se unan.",
              )}
            </p>
          </div>
        ) : null}
      </section>
      {overlay}
    </>
  );
}
