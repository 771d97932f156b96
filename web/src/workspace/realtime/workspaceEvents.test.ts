import { expect, it } from "vitest";

import { dispatchWorkspaceEvent, hasWorkspaceListeners, parseWorkspaceEvent, subscribeWorkspaceEvents } from "./workspaceEvents";
import type { WorkspaceRealtimeEvent } from "./workspaceEvents";

const event = {
  contract: "tavelo-realtime/v1",
  eventId: "ev-1",
  type: "message.created",
  workspaceId: "ws-a",
  channelId: "ch-1",
  messageId: "m-1",
  occurredAtUtc: "2024-05-01T08:00:00Z",
};

it.each([
  ["a new message", event, true],
  ["a typing change", { ...event, type: "typing.changed", messageId: undefined }, true],
  ["a presence change", { ...event, type: "presence.changed", channelId: undefined, messageId: undefined }, true],
  ["typing with a messageId", { ...event, type: "typing.changed" }, false],
  ["presence with a channelId", { ...event, type: "presence.changed", messageId: undefined }, false],
  ["a new message without its messageId", { ...event, messageId: undefined }, false],
  ["another workspace", { ...event, workspaceId: "ws-b" }, false],
  ["an extra key", { ...event, extra: 1 }, false],
  ["another contract", { ...event, contract: "tavelo-realtime/v2" }, false],
  ["an unknown type", { ...event, type: "message.deleted" }, false],
  ["a short event id", { ...event, eventId: "ab" }, false],
  ["an id with a slash", { ...event, channelId: "ch/1" }, false],
  ["a time that is no date", { ...event, occurredAtUtc: "gestern" }, false],
])("%s is taken: %s", (_name, body, taken) => {
  expect(parseWorkspaceEvent(JSON.stringify(body), "ws-a") !== null).toBe(taken);
});

it("drops a list, broken JSON and events for a workspace id off the id rule", () => {
  expect(parseWorkspaceEvent(JSON.stringify([event]), "ws-a")).toBeNull();
  expect(parseWorkspaceEvent("{", "ws-a")).toBeNull();
  expect(parseWorkspaceEvent(JSON.stringify({ ...event, workspaceId: "w" }), "w")).toBeNull();
});

it("hands an event to its workspace's listeners in subscription order and forgets an emptied workspace", () => {
  const calls: string[] = [];
  const first = subscribeWorkspaceEvents("ws-a", () => calls.push("first"));
  const second = subscribeWorkspaceEvents("ws-a", () => calls.push("second"));
  const other = subscribeWorkspaceEvents("ws-b", () => calls.push("other"));
  dispatchWorkspaceEvent(event as WorkspaceRealtimeEvent);
  expect(calls).toEqual(["first", "second"]);
  first();
  second();
  expect(hasWorkspaceListeners("ws-a")).toBe(false);
  other();
});
