import { describe, expect, it } from "vitest";

import type { MediaItem, MessageView } from "../../shared/personalApi/records";
import {
  isEndedCallState,
  resolveCallOffer,
  mediaKindOf,
  mergeMessages,
  olderPageAfter,
  previewPictureOf,
  repliedSenderName,
  sharedMediaOf,
} from "./conversationModel";

function media(overrides: Partial<MediaItem> = {}): MediaItem {
  return {
    id: "m1",
    type: "image",
    title: "",
    thumbnailUrl: "",
    blurredThumbnailUrl: "",
    url: "",
    transcript: "",
    locked: false,
    exists: true,
    ...overrides,
  };
}

function message(id: string, sentAtUtc: string, overrides: Partial<MessageView> = {}): MessageView {
  return {
    id,
    conversationId: "c1",
    direction: "incoming",
    body: id,
    timestamp: "",
    sentAtUtc,
    deliveryStatus: "sent",
    senderName: "",
    isRead: false,
    isDeleted: false,
    isEdited: false,
    canEdit: false,
    canDeleteForEveryone: false,
    reactions: [],
    media: [],
    ...overrides,
  };
}

describe("conversation model", () => {
  it.each([
    ["voice-memo", "audio"],
    ["Audio/mp4", "audio"],
    ["short-video", "video"],
    ["VIDEO", "video"],
    ["photo", "image"],
    ["", "image"],
  ])("media type %j is shown as %s", (type, kind) => {
    expect(mediaKindOf(media({ type }))).toBe(kind);
  });

  it.each([
    ["a missing item has none", media({ exists: false, thumbnailUrl: "t" }), ""],
    ["a locked item shows the blurred picture", media({ locked: true, thumbnailUrl: "t", blurredThumbnailUrl: "b" }), "b"],
    ["the thumbnail wins", media({ thumbnailUrl: "t", url: "u" }), "t"],
    ["an image without thumbnail shows itself", media({ url: "u" }), "u"],
    ["a video without thumbnail has none", media({ type: "video", url: "u" }), ""],
  ])("preview picture: %s", (_, item, picture) => {
    expect(previewPictureOf(item)).toBe(picture);
  });

  it("merges messages by id in time order, a missing time first", () => {
    const merged = mergeMessages(
      [message("b", "2026-01-02T10:00:00Z"), message("a", "2026-01-01T10:00:00Z")],
      [message("b", "2026-01-02T10:00:00Z", { body: "new" }), message("x", "")],
    );
    expect(merged.map((m) => m.id)).toEqual(["x", "a", "b"]);
    expect(merged[2].body).toBe("new");
  });

  it("a next page that does not move forward ends the paging", () => {
    const page = { items: [], page: 3, pageSize: 50, hasMore: true };
    expect(olderPageAfter({ ...page, nextPage: 4 })).toBe(4);
    expect(olderPageAfter({ ...page, nextPage: 3 })).toBe(0);
    expect(olderPageAfter({ ...page, nextPage: null })).toBe(0);
    expect(olderPageAfter({ ...page, hasMore: false, nextPage: 4 })).toBe(0);
  });

  it("collects shared media newest first, once per message and item, without deleted or unsent messages", () => {
    const shared = sharedMediaOf([
      message("old", "2026-01-01T00:00:00Z", { media: [media({ id: "p1" }), media({ id: "p2" }), media({ id: "p1" })] }),
      message("new", "2026-01-03T00:00:00Z", { media: [media({ id: "p3" }), media({ id: "" })] }),
      message("gone", "2026-01-04T00:00:00Z", { isDeleted: true, media: [media({ id: "p4" })] }),
      message("local-1", "2026-01-05T00:00:00Z", { media: [media({ id: "p5" })] }),
      message("failed", "2026-01-05T00:00:00Z", { deliveryStatus: "failed", media: [media({ id: "p6" })] }),
      message("missing", "2026-01-05T00:00:00Z", { media: [media({ id: "p7", exists: false })] }),
    ]);
    expect(shared.map((item) => item.key)).toEqual(['["new","p3"]', '["old","p2"]', '["old","p1"]']);
  });

  it.each([
    ["the viewer's own message shows the pseudo without its at sign", " U1 ", "@ada", "ada"],
    ["another sender keeps the name", "u2", "@ada", "Bob"],
    ["without a pseudo the name stays", "u1", undefined, "Bob"],
  ])("replied sender: %s", (_, senderUserId, pseudo, name) => {
    const reply = { messageId: "r", senderUserId, senderName: "Bob", body: "", sentAtUtc: "" };
    expect(repliedSenderName(message("m", "", { replyTo: reply }), "u1", pseudo)).toBe(name);
  });

  it("a reply without sender name reads 'Nachricht'", () => {
    const reply = { messageId: "r", senderUserId: "u2", senderName: "", body: "", sentAtUtc: "" };
    expect(repliedSenderName(message("m", "", { replyTo: reply }), "u1", "@ada")).toBe("Nachricht");
  });

  it.each([
    ["EXPIRED", true],
    ["declined", true],
    ["ringing", false],
    [undefined, false],
  ])("call state %j has ended: %s", (state, ended) => {
    expect(isEndedCallState(state)).toBe(ended);
  });
});

describe("resolveCallOffer", () => {
  const permissions = (canAcceptCalls: boolean) => ({ canReadMessages: true, canAcceptCalls });

  it("takes the first profile that answers and skips profiles that may not accept calls", async () => {
    const asked: (string | undefined)[] = [];
    const get = async (_: string, producerId?: string) => {
      asked.push(producerId);
      if (producerId === "p2") throw new Error("not mine");
      return { offerId: "o1", producerId };
    };
    const delegations = [
      { producerId: "p1", permissions: permissions(false) },
      { producerId: "p2", permissions: permissions(true) },
      { producerId: "p3", permissions: permissions(true) },
    ];
    expect(await resolveCallOffer(get, "o1", delegations)).toEqual({ offer: { offerId: "o1", producerId: "p3" }, producerId: "p3" });
    expect(asked).toEqual(["p2", "p3"]);
  });

  it.each([
    ["the last profile's failure when profiles were asked", [{ producerId: "p1", permissions: permissions(true) }], "p1 failed"],
    ["the direct failure when no profile was asked", [], "direct failed"],
  ])("reports %s", async (_, delegations, failure) => {
    const get = async (_offer: string, producerId?: string) => {
      throw new Error(producerId ? `${producerId} failed` : "direct failed");
    };
    await expect(resolveCallOffer(get, "o1", delegations)).rejects.toThrow(failure);
  });
});
