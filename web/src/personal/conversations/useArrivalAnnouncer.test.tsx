import { cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import type { MessageView } from "../../shared/personalApi/records";
import { useArrivalAnnouncer } from "./useArrivalAnnouncer";

let spoken: string[];

beforeEach(() => {
  spoken = [];
  window.__TAVELO__ = { invoke: async () => null as never, listen: () => () => {}, announce: (text) => spoken.push(text) };
});

afterEach(() => {
  cleanup();
  delete window.__TAVELO__;
});

function message(id: string, second: number, over: Partial<MessageView> = {}): MessageView {
  return {
    id, conversationId: "c1", direction: "incoming", body: `Text ${id}`, timestamp: "", sentAtUtc: new Date(1_700_000_000_000 + second * 1000).toISOString(),
    deliveryStatus: "sent", senderName: "Ana", isRead: false, isDeleted: false, isEdited: false, canEdit: false,
    canDeleteForEveryone: false, reactions: [], media: [], ...over,
  };
}

type Props = { id: string | null; ready: boolean; messages: MessageView[] };

function mount(first: Props) {
  return renderHook((props: Props) => useArrivalAnnouncer(props.id, props.ready, props.messages), { initialProps: first });
}

describe("messages arriving in the open conversation", () => {
  const shown = [message("m1", 1), message("m2", 2)];

  it.each([
    ["a new incoming message, with its sender", [...shown, message("m3", 3)], ["Ana: Text m3"]],
    ["one without text, by its sender", [...shown, message("m3", 3, { body: " " })], ["Neue Nachricht von Ana"]],
    ["the user's own message", [...shown, message("m3", 3, { direction: "outgoing" })], []],
    ["an older page read later", [message("m0", 0), ...shown], []],
    ["a deleted message", [...shown, message("m3", 3, { isDeleted: true })], []],
  ])("%s", (_name, next, expected) => {
    const view = mount({ id: "c1", ready: true, messages: shown });
    view.rerender({ id: "c1", ready: true, messages: next });
    expect(spoken).toEqual(expected);
  });

  it("speaks nothing of what a conversation shows as it opens, nor twice", () => {
    const view = mount({ id: "c1", ready: false, messages: [] });
    view.rerender({ id: "c1", ready: true, messages: shown });
    expect(spoken).toEqual([]);
    // Another conversation: the old list still stands until its first page is read.
    view.rerender({ id: "c2", ready: false, messages: shown });
    const other = [message("o1", 5, { conversationId: "c2" }), message("o2", 6, { conversationId: "c2" })];
    view.rerender({ id: "c2", ready: true, messages: other });
    expect(spoken).toEqual([]);
    const arrived = [...other, message("o3", 7, { conversationId: "c2", senderName: "Ben" })];
    view.rerender({ id: "c2", ready: true, messages: arrived });
    view.rerender({ id: "c2", ready: true, messages: [...arrived] });
    expect(spoken).toEqual(["Ben: Text o3"]);
  });
});
