import { cleanup, render } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";

import type { MeetingRoomState } from "./meetingRoomSession";
import { RoomStage } from "./RoomStage";

afterEach(cleanup);

it("puts the captions below the tiles, where they cover no tile's name", () => {
  const state = {
    media: { sharing: false, camOn: false, micOn: true, localStream: null, screenStream: null, chosen: { speaker: "" } },
    tiles: [],
    peers: [],
  } as unknown as MeetingRoomState;
  const { container } = render(
    <RoomStage
      state={state}
      layout="grid"
      focused=""
      tileName={() => ""}
      listenerName={() => ""}
      onFocus={() => {}}
      overlay={<div className="meeting-caption-overlay">Untertitel</div>}
    />,
  );
  const stage = container.querySelector(".meeting-stage")!;
  const captions = container.querySelector(".meeting-caption-overlay")!;
  expect(stage.contains(captions)).toBe(false);
  expect(stage.nextElementSibling).toBe(captions);
});
